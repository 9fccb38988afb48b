#include "filelist/filelist.h"

#include <algorithm>
#include <iterator>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/utf8.h"
#include "filelist/names.h"
#include "platform/file_system.h"

namespace quorbel {
namespace {

// UTF-8 of the line and paragraph separators that the list box may hold:
// E2 80 A8 and E2 80 A9.
bool IsSeparatorAt(std::string_view text, std::size_t at) {
  return at + 2 < text.size() && text[at] == '\xE2' && text[at + 1] == '\x80' &&
         (text[at + 2] == '\xA8' || text[at + 2] == '\xA9');
}

// Where the line from `start` ends: at CR, LF, U+2028, U+2029 or the end.
std::size_t LineEnd(std::string_view text, std::size_t start) {
  std::size_t at = start;
  while ((at = text.find_first_of("\r\n\xE2", at)) != std::string_view::npos) {
    if (text[at] != '\xE2' || IsSeparatorAt(text, at)) return at;
    ++at;
  }
  return text.size();
}

// The length of the line break at `at`: CR LF counts as one break.
std::size_t BreakLength(std::string_view text, std::size_t at) {
  if (at >= text.size()) return 0;
  if (text[at] == '\r') {
    return at + 1 < text.size() && text[at + 1] == '\n' ? 2 : 1;
  }
  return text[at] == '\n' ? 1 : 3;
}

// True when the file `name` belongs in the list: a listed ending, not
// hidden, and no line break, which would split it into two lines, and so
// into two names, one of which may be another file.
bool BelongsInList(std::string_view name) {
  return !IsHiddenName(name) && HasListedEnding(name) &&
         LineEnd(name, 0) == name.size();
}

// A name the list leaves out by its ending alone, though a run restamps it
// when it is named (light_001.fits).
bool LeftOutByEnding(std::string_view name) {
  return !IsHiddenName(name) && IsProcessableName(name) &&
         !HasListedEnding(name) && LineEnd(name, 0) == name.size();
}

bool InListOrLeftOut(std::string_view name) {
  return BelongsInList(name) || LeftOutByEnding(name);
}

// `names`, in list order, as list text: each followed by CR LF.
std::string ListText(const std::vector<std::string>& names) {
  std::size_t length = 0;
  for (const std::string& name : names) length += name.size() + 2;
  std::string text;
  text.reserve(length);
  for (const std::string& name : names) {
    text += name;
    text += "\r\n";
  }
  return text;
}

// The names of the folder's regular files that `wanted` takes, in list
// order.
Status ListSorted(platform::FileSystem& files, const platform::Folder& folder,
                  bool (*wanted)(std::string_view),
                  std::vector<std::string>& names) {
  Status listed = files.ListRegularFiles(folder, wanted, names);
  SortAsListed(names);
  return listed;
}

// The number (from 1) of the line that the end of `text` lies on.
std::size_t LastLineNumber(std::string_view text) {
  std::size_t line = 1;
  for (std::size_t end = LineEnd(text, 0); end < text.size();
       end = LineEnd(text, end + BreakLength(text, end))) {
    ++line;
  }
  return line;
}

unsigned Byte(char c) { return static_cast<unsigned char>(c); }

// Bytes that are not UTF-8 are shown as the lone code units U+DC80 to
// U+DCFF, which no UTF-8 can give, so that text and bytes map one to one.
constexpr char32_t kEscapeBase = 0xDC00;

}  // namespace

Status RefreshFileList(platform::FileSystem& files, const std::string& path,
                       std::string& text) {
  text.clear();
  std::unique_ptr<platform::Folder> folder;
  if (Status opened = files.OpenFolder(path, folder); !opened.ok()) {
    return opened;
  }
  return RefreshFileList(files, *folder, text);
}

Status RefreshFileList(platform::FileSystem& files,
                       const platform::Folder& folder, std::string& text) {
  text.clear();
  std::vector<std::string> names;
  if (Status listed = ListSorted(files, folder, BelongsInList, names);
      !listed.ok()) {
    return listed;
  }
  text = ListText(names);
  return Status::Ok();
}

Status RefreshFileList(platform::FileSystem& files,
                       const platform::Folder& folder, std::string& text,
                       std::vector<std::string>& left_out) {
  text.clear();
  left_out.clear();
  std::vector<std::string> names;
  if (Status listed = ListSorted(files, folder, InListOrLeftOut, names);
      !listed.ok()) {
    return listed;
  }
  const auto listed =
      std::stable_partition(names.begin(), names.end(), BelongsInList);
  left_out.assign(std::make_move_iterator(listed),
                  std::make_move_iterator(names.end()));
  names.erase(listed, names.end());
  text = ListText(names);
  return Status::Ok();
}

Status LeftOutNames(platform::FileSystem& files, const platform::Folder& folder,
                    std::vector<std::string>& names) {
  names.clear();
  return ListSorted(files, folder, LeftOutByEnding, names);
}

std::vector<std::string> CollectFileNames(std::string_view text) {
  std::vector<std::string> names;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = LineEnd(text, start);
    if (end > start) names.emplace_back(text.substr(start, end - start));
    start = end + BreakLength(text, end);
  }
  return names;
}

// NOLINTBEGIN(readability-magic-numbers): UTF-8 and UTF-16, as above.
std::u16string ToListText(std::string_view bytes) {
  std::u16string text;
  text.reserve(bytes.size());
  std::size_t at = 0;
  while (at < bytes.size()) {
    char32_t code = 0;
    const std::size_t length = DecodeUtf8(bytes, at, code);
    if (length == 0) {
      // Not UTF-8: the byte stands for itself, as U+DC80 to U+DCFF.
      text += static_cast<char16_t>(kEscapeBase + Byte(bytes[at]));
      ++at;
      continue;
    }
    if (code >= 0x10000) {
      code -= 0x10000;
      text += static_cast<char16_t>(0xD800 + (code >> 10));
      text += static_cast<char16_t>(0xDC00 + (code & 0x3FF));
    } else {
      text += static_cast<char16_t>(code);
    }
    at += length;
  }
  return text;
}

Status ListTextToBytes(std::u16string_view text, std::string& bytes) {
  bytes.clear();
  bytes.reserve(text.size());
  for (std::size_t at = 0; at < text.size(); ++at) {
    const char32_t unit = text[at];
    if (unit >= 0xD800 && unit <= 0xDBFF && at + 1 < text.size() &&
        text[at + 1] >= 0xDC00 && text[at + 1] <= 0xDFFF) {
      AppendUtf8(0x10000 + ((unit - 0xD800) << 10) + (text[at + 1] - 0xDC00),
                 bytes);
      ++at;
    } else if (unit >= kEscapeBase + 0x80 && unit <= kEscapeBase + 0xFF) {
      bytes += static_cast<char>(unit - kEscapeBase);
    } else if (unit >= 0xD800 && unit <= 0xDFFF) {
      // The bytes so far are the lines before it, read by the rule that
      // splits the list into names.
      const std::size_t line = LastLineNumber(bytes);
      bytes.clear();
      return Status::Failure(ListCode::kBadListLine,
                             ListFacts{.line = line, .character = unit});
    } else {
      AppendUtf8(unit, bytes);
    }
  }
  return Status::Ok();
}
// NOLINTEND(readability-magic-numbers)

}  // namespace quorbel
