/*
 * Turns UTF-8 names into the UTF-16 text Windows opens, and refuses those it would take for
 * something else. SystemPathOf gathers the folder's and the name's parts in one list, lets ".."
 * shorten it, writes the prefixed path and converts it last through WideOf. RelativeSystemName
 * serves names that stay below a held folder and answers `relative` false where the whole path is
 * needed. Both look at the name's parts with ProblemOfPart and stop at the first problem with an
 * empty result. Utf8Of goes the other way.
 */
#include "platform/path_rules/win32_names.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/utf8.h"
#include "platform/path_rules/win32_paths.h"

namespace quorbel::platform {
namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// ASCII only, so the bytes of a longer UTF-8 character pass unchanged, which the superscript
// digits in IsDeviceName rely on.
char Upper(char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; }

constexpr unsigned kFirstPrintable = 0x20;  // control characters below

// The problem of one part of a path (a folder's name or the file's).
NameProblem ProblemOfPart(std::string_view part) {
  for (const char c : part) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte == 0) return NameProblem::kHoldsNul;
    if (c == ':') return NameProblem::kStream;
    if (byte < kFirstPrintable || c == '<' || c == '>' || c == '"' ||
        c == '|' || c == '?' || c == '*') {
      return NameProblem::kReserved;
    }
  }
  // Asked before the ending is looked at, so "nul." is told as kDevice. `part` must not be empty,
  // since back() reads its last byte; both callers skip empty parts.
  if (IsDeviceName(part)) return NameProblem::kDevice;
  if (part.back() == '.' || part.back() == ' ') {
    return NameProblem::kEndsInDotOrSpace;
  }
  return NameProblem::kNone;
}

// Splits `rest` into its parts, "." left out and ".." taking the one before
// it away; `checked` parts are looked at for problems.
bool AddParts(std::string_view rest, bool checked,
              std::vector<std::string_view>& parts, NameProblem& problem) {
  // The views put in `parts` point into the caller's text, which must outlive them.
  // "night1//./raw" gives "night1" and "raw".
  std::size_t at = 0;
  while (at <= rest.size()) {
    std::size_t end = at;
    while (end < rest.size() && !IsSeparator(rest[end])) ++end;
    const std::string_view part = rest.substr(at, end - at);
    at = end + 1;
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      // With no part left, ".." is dropped and the path stays at the root. A name's ".." also
      // removes parts the folder put in the same list: "C:\data\night1" with "..\night2" leaves
      // "data" and "night2".
      if (!parts.empty()) parts.pop_back();
      continue;
    }
    if (checked) {
      // Checked before a later ".." can remove the part, so "nul\..\a.fit" is refused as well.
      problem = ProblemOfPart(part);
      if (problem != NameProblem::kNone) return false;
    }
    parts.push_back(part);
  }
  return true;
}

}  // namespace

// UTF-16's surrogates, as the Unicode standard gives them.
constexpr char32_t kFirstBeyond16Bits = 0x10000;
constexpr char32_t kHighSurrogate = 0xD800;
constexpr char32_t kLowSurrogate = 0xDC00;
constexpr char32_t kLastLowSurrogate = 0xDFFF;
constexpr int kSurrogateBits = 10;
constexpr char32_t kSurrogateMask = (char32_t{1} << kSurrogateBits) - 1;

bool WideOf(std::string_view text, std::wstring& wide) {
  wide.clear();
  wide.reserve(text.size());
  std::size_t at = 0;
  while (at < text.size()) {
    char32_t code = 0;
    const std::size_t length = DecodeUtf8(text, at, code);
    if (length == 0) return false;
    at += length;
    if (code >= kFirstBeyond16Bits) {
      // U+1F30C less 0x10000 is 0xF30C: its upper bits, 0x3C, give 0xD83C, and its lower ten,
      // 0x30C, give 0xDF0C.
      code -= kFirstBeyond16Bits;
      wide += static_cast<wchar_t>(kHighSurrogate + (code >> kSurrogateBits));
      wide += static_cast<wchar_t>(kLowSurrogate + (code & kSurrogateMask));
    } else {
      wide += static_cast<wchar_t>(code);
    }
  }
  return true;
}

std::string Utf8Of(std::wstring_view wide) {
  std::string text;
  text.reserve(wide.size());
  for (std::size_t i = 0; i < wide.size(); ++i) {
    // The cast keeps the value to 16 bits whatever the width and sign of wchar_t on the machine.
    char32_t code = static_cast<char16_t>(wide[i]);
    if (code >= kHighSurrogate && code < kLowSurrogate && i + 1 < wide.size()) {
      const char32_t low = static_cast<char16_t>(wide[i + 1]);
      if (low >= kLowSurrogate && low <= kLastLowSurrogate) {
        code = kFirstBeyond16Bits +
               ((code - kHighSurrogate) << kSurrogateBits) +
               (low - kLowSurrogate);
        // Passes over the low half, which would otherwise be written again as a lone surrogate.
        ++i;
      }
    }
    AppendUtf8(code, text);  // a lone surrogate as its three bytes
  }
  return text;
}

bool IsDeviceName(std::string_view name) {
  std::string_view base = name.substr(0, name.find('.'));
  while (!base.empty() && base.back() == ' ') base.remove_suffix(1);
  std::string upper;
  for (const char c : base) upper += Upper(c);
  static constexpr std::array<std::string_view, 6> kPlain = {
      "CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
  for (const std::string_view device : kPlain) {
    if (upper == device) return true;
  }
  if (upper.size() < 4 ||
      !(upper.starts_with("COM") || upper.starts_with("LPT"))) {
    return false;
  }
  const std::string_view number = std::string_view(upper).substr(3);
  // COM1-COM9 (and COM0, which some versions take), and the superscript
  // digits ¹ ² ³ that Windows reads as 1, 2 and 3.
  if (number.size() == 1 && number[0] >= '0' && number[0] <= '9') return true;
  return number == "\xC2\xB9" || number == "\xC2\xB2" || number == "\xC2\xB3";
}

std::wstring SystemPathOf(std::string_view folder, std::string_view name,
                          NameProblem& problem) {
  problem = NameProblem::kNone;
  if (name.empty()) {
    problem = NameProblem::kEmpty;
    return {};
  }
  // Looked for in the whole name, since the root of an absolute name does not go through
  // ProblemOfPart.
  if (name.find('\0') != std::string_view::npos) {
    problem = NameProblem::kHoldsNul;
    return {};
  }
  std::size_t root_length = WindowsRootLength(name);
  std::string_view root;
  std::vector<std::string_view> parts;
  if (root_length != 0) {
    root = name.substr(0, root_length);
    name.remove_prefix(root_length);
  } else {
    root_length = WindowsRootLength(folder);
    root = folder.substr(0, root_length);
    // "\data\a.fit": from the root of the folder's drive or share.
    if (!IsSeparator(name[0])) {
      AddParts(folder.substr(root_length), false, parts, problem);
    }
  }
  if (root.empty()) {
    problem = NameProblem::kEmpty;  // no folder to start from
    return {};
  }
  if (!AddParts(name, true, parts, problem)) return {};
  std::string path;
  if (root_length == 3) {
    // Windows takes what follows this prefix literally, so "/", "." and ".." must have been dealt
    // with by now.
    path = "\\\\?\\";
    path += Upper(root[0]);
    path += ":";
  } else {
    path = "\\\\?\\UNC";
    std::vector<std::string_view> share;
    AddParts(root.substr(2), false, share, problem);
    for (const std::string_view part : share) {
      path += '\\';
      path += part;
    }
  }
  for (const std::string_view part : parts) {
    path += '\\';
    path += part;
  }
  // "C:\" with "." leaves no parts, and "\\?\C:" without the separator would name the drive
  // instead of its root folder.
  if (parts.empty()) path += '\\';
  std::wstring wide;
  // The folder's bytes are converted here too, so a folder that is no UTF-8 also ends in kNotUtf8.
  if (!WideOf(path, wide)) {
    problem = NameProblem::kNotUtf8;
    return {};
  }
  return wide;
}

std::wstring RelativeSystemName(std::string_view name, NameProblem& problem,
                                bool& relative) {
  problem = NameProblem::kNone;
  relative =
      !name.empty() && WindowsRootLength(name) == 0 && !IsSeparator(name[0]);
  std::vector<std::string_view> parts;
  std::size_t at = 0;
  while (relative && at <= name.size()) {
    std::size_t end = at;
    while (end < name.size() && !IsSeparator(name[end])) ++end;
    const std::string_view part = name.substr(at, end - at);
    at = end + 1;
    if (part == "..") relative = false;
    if (part.empty() || part == "." || part == "..") continue;
    parts.push_back(part);
  }
  // Answered before any part is checked: "nul\..\a.fit" ends here with `problem` still kNone, so a
  // caller must look at `relative` as well.
  if (!relative) return {};
  std::wstring wide;
  for (const std::string_view part : parts) {
    problem = ProblemOfPart(part);
    std::wstring part_wide;
    if (problem == NameProblem::kNone && !WideOf(part, part_wide)) {
      problem = NameProblem::kNotUtf8;
    }
    if (problem != NameProblem::kNone) return {};
    if (!wide.empty()) wide += L'\\';
    wide += part_wide;
  }
  if (wide.empty()) problem = NameProblem::kEmpty;
  return wide;
}

}  // namespace quorbel::platform
