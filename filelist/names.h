#pragma once

// What a file's name says of it, in one place: which names the list shows,
// in which order, and which the run restamps. The two differ: the list shows
// names ending in "fit" or "fts" with no dot before them, as the folder view
// always has; the run takes nine endings of four characters. A name the list
// shows that the run does not take is named under "Finish" as passed over,
// never dropped.

#include <cstddef>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "base/status.h"

namespace quorbel {

// The refusals of names and of the list (see Code).
enum class ListCode {
  kNotFitsName,
  kBlankAfterEnding,
  kSameFile,
  kBadListLine,
  kCount,
};
inline constexpr std::string_view kListCodeNames[] = {
    "not-a-fits-name", "blank-after-ending", "same-file", "bad-list-line"};
static_assert(std::size(kListCodeNames) ==
              static_cast<std::size_t>(ListCode::kCount));
inline constexpr CodeFamily kListCodes{"list", kListCodeNames};
constexpr const CodeFamily& FamilyOf(ListCode /*code*/) { return kListCodes; }

// True when the name starts with a dot: such files and folders are not
// shown.
bool IsHiddenName(std::string_view name);

// True when the name's last three characters are exactly "fit", "FIT", "fts"
// or "FTS"; no dot is needed before them.
bool HasListedEnding(std::string_view name);

// Sorts names in list order: ascending, ASCII letters compared as upper case
// (as a Windows folder orders them, so "_" comes after "Z"), names equal
// that way in byte order. Files and folders are listed so.
void SortAsListed(std::vector<std::string>& names);

// True when `name` has at least 5 characters and ends in one of .FIT .fit
// .Fit .FTS .fts .Fts FITS fits Fits (case-sensitive).
bool IsProcessableName(std::string_view name);

// A name of the list as its reading found it, once for the plan and the run
// both: a file to restamp (ok), a name passed over with why, or a line of
// nothing but blanks and tabs, which names no file and is told of nowhere.
struct ListedName {
  std::string name;
  Status verdict = Status::Ok();
  bool blank = false;

  bool restamped() const { return verdict.ok() && !blank; }
};
std::vector<ListedName> ReadNames(const std::vector<std::string>& names);

}  // namespace quorbel
