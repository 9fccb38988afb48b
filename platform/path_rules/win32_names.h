#pragma once

// Names as Windows holds them: UTF-16 on the volume, UTF-8 in the list, and
// the names Windows gives a meaning of their own (devices, streams, a
// trailing dot or space), which the list must never reach. Text only, so
// that its rules are tested on any machine; win32/file_system.cpp hands the
// system what it makes.

#include <string>
#include <string_view>

namespace quorbel::platform {

// What stands in the way of a name, or kNone.
enum class NameProblem {
  kNone,
  kEmpty,
  kHoldsNul,
  kNotUtf8,          // bytes that are no UTF-8: no UTF-16 name is them
  kDevice,           // CON, PRN, AUX, NUL, COM1-9, LPT1-9, with any ending
  kStream,           // holds ':' past a drive's letter: another stream
  kReserved,         // holds < > " | ? * or a control character
  kEndsInDotOrSpace  // which Windows takes away, reaching another file
};

// `text` (UTF-8) as UTF-16; false where it is no UTF-8.
bool WideOf(std::string_view text, std::wstring& wide);
// A name the system gave (UTF-16) as UTF-8. A lone surrogate, which no
// UTF-8 holds, is kept as its three bytes (as WTF-8 does), so that the name
// stays apart from every other and is refused as kNotUtf8 when asked for.
std::string Utf8Of(std::wstring_view wide);

// True for a name that names a device wherever it stands ("nul.fit",
// "COM1.fts", "con"): what precedes its first dot, spaces at its end left
// out, is a device's name in any case.
bool IsDeviceName(std::string_view name);

// The path the system is handed for `name` (UTF-8) in the folder `folder`
// (an absolute path, as a Folder holds it; a name that is itself absolute
// leaves it aside): the whole path with "." and ".." taken as Windows takes
// them, prefixed "\\?\" (or "\\?\UNC\" for a share), so that a path of any
// length is reached and nothing in it is read again. Each part of `name`
// is checked; `problem` says what was found, and the path is then empty.
std::wstring SystemPathOf(std::string_view folder, std::string_view name,
                          NameProblem& problem);

// `name` (UTF-8) as the system is handed it to open relative to a folder
// held open: its parts joined by "\", "." left out, each part checked as
// SystemPathOf checks it (`problem`). `relative` is false, and the name
// empty, for a name that is not reached so: an absolute one, one from the
// root of the folder's drive ("\data\a.fit"), or one that goes up with
// "..", which is reached by its whole path instead.
std::wstring RelativeSystemName(std::string_view name, NameProblem& problem,
                                bool& relative);

}  // namespace quorbel::platform
