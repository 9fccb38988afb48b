#include "filelist/names.h"

#include <algorithm>
#include <array>

namespace quorbel {

bool IsHiddenName(std::string_view name) {
  return !name.empty() && name.front() == '.';
}

bool HasListedEnding(std::string_view name) {
  if (name.size() < 3) return false;
  const std::string_view ending = name.substr(name.size() - 3);
  return ending == "fit" || ending == "FIT" || ending == "fts" ||
         ending == "FTS";
}

bool IsProcessableName(std::string_view name) {
  static constexpr std::array<std::string_view, 9> kEndings = {
      ".FIT", ".fit", ".Fit", ".FTS", ".fts", ".Fts", "FITS", "fits", "Fits"};
  constexpr std::size_t kEndingSize = 4;
  // An ending and at least one character before it.
  if (name.size() <= kEndingSize) return false;
  const std::string_view ending = name.substr(name.size() - kEndingSize);
  return std::find(kEndings.begin(), kEndings.end(), ending) != kEndings.end();
}

}  // namespace quorbel
