/*
 * Judges names by their characters alone, without asking the disk. The list's rules (hidden,
 * listed ending, order) are independent of the run's rule, and ReadNames applies only the latter,
 * giving one entry for each name in the order received.
 */
#include "filelist/names.h"

#include <algorithm>
#include <array>

namespace quorbel {
namespace {

char UpperAscii(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// Names that fold alike and have equal length fall through to a plain byte comparison, so only
// identical names tie and the sorted order is fully determined.
bool ListsBefore(const std::string& a, const std::string& b) {
  const std::size_t common = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < common; ++i) {
    // Where char is signed, a byte such as 0xE6 would be negative and sort before the ASCII
    // letters.
    const auto ua = static_cast<unsigned char>(UpperAscii(a[i]));
    const auto ub = static_cast<unsigned char>(UpperAscii(b[i]));
    if (ua != ub) return ua < ub;
  }
  if (a.size() != b.size()) return a.size() < b.size();
  return a < b;
}

}  // namespace

bool IsHiddenName(std::string_view name) {
  return !name.empty() && name.front() == '.';
}

bool HasListedEnding(std::string_view name) {
  // Without this, size() - 3 would wrap around and substr would throw.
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

void SortAsListed(std::vector<std::string>& names) {
  std::sort(names.begin(), names.end(), ListsBefore);
}

std::vector<ListedName> ReadNames(const std::vector<std::string>& names) {
  std::vector<ListedName> read;
  read.reserve(names.size());
  for (const std::string& name : names) {
    ListedName& listed = read.emplace_back(ListedName{name});
    if (IsProcessableName(name)) continue;
    constexpr std::string_view kBlanks = " \t";
    // For "a.fit " the last non-blank is at 4, so the first 5 characters are tried and pass: the
    // blank is the reason given. An empty name finds none and counts as blank, its verdict still
    // ok.
    const std::size_t last = name.find_last_not_of(kBlanks);
    if (last == std::string::npos) {
      listed.blank = true;
    } else if (last + 1 < name.size() &&
               IsProcessableName(name.substr(0, last + 1))) {
      listed.verdict =
          Status::Failure(Subject(name), ListCode::kBlankAfterEnding);
    } else {
      listed.verdict = Status::Failure(Subject(name), ListCode::kNotFitsName);
    }
  }
  return read;
}

}  // namespace quorbel
