/*
 * Turns a Windows error number into the Cause that a failed call hands up. The number goes two
 * separate ways: one switch sorts it into a SystemError kind that code can branch on, and the
 * system's message table gives the text a person reads. WindowsCause joins the two and keeps no
 * state between calls.
 */
#include "platform/win32/errors.h"

#include <windows.h>

#include <string>

#include "platform/path_rules/win32_names.h"

namespace quorbel::platform {
namespace {

// ERROR_DISK_QUOTA_EXCEEDED, which mingw-w64's headers do not name.
constexpr DWORD kDiskQuotaExceeded = 1295;

// Several numbers share one kind, and a number not listed becomes kOther, so there only the words
// still tell which error it was.
SystemError KindOf(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NET_NAME:
      return SystemError::kNotFound;
    case ERROR_ACCESS_DENIED:
      return SystemError::kAccessDenied;
    case ERROR_PRIVILEGE_NOT_HELD:
      return SystemError::kNotPermitted;
    case ERROR_WRITE_PROTECT:
      return SystemError::kReadOnlyVolume;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
    case kDiskQuotaExceeded:
      return SystemError::kNoSpace;
    // A locked byte range stays apart from an open refused by another handle's share mode, which
    // is kInUse.
    case ERROR_LOCK_VIOLATION:
      return SystemError::kLocked;
    case ERROR_SHARING_VIOLATION:
    case ERROR_USER_MAPPED_FILE:
      return SystemError::kInUse;
    case ERROR_NOT_READY:
    case ERROR_BUSY:
      return SystemError::kTryAgain;
    // Errors of the network, which no local disk gives.
    case ERROR_BAD_NETPATH:
    case ERROR_NETNAME_DELETED:
    case ERROR_UNEXP_NET_ERR:
    case ERROR_NETWORK_UNREACHABLE:
    case ERROR_HOST_UNREACHABLE:
    case ERROR_CONNECTION_REFUSED:
    case ERROR_CONNECTION_ABORTED:
    case ERROR_NETWORK_BUSY:
    case ERROR_REM_NOT_LIST:
    case ERROR_DEV_NOT_EXIST:
    case ERROR_SEM_TIMEOUT:
    case ERROR_BAD_NET_RESP:
    case ERROR_VC_DISCONNECTED:
      return SystemError::kShareNotAnswering;
    case ERROR_CRC:
    case ERROR_IO_DEVICE:
    case ERROR_READ_FAULT:
    case ERROR_WRITE_FAULT:
    case ERROR_SECTOR_NOT_FOUND:
    case ERROR_GEN_FAILURE:
      return SystemError::kIoError;
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_NO_UNICODE_TRANSLATION:
      return SystemError::kNameNotAllowed;
    default:
      return SystemError::kOther;
  }
}

// The system's words for `error`, in the language of the user's Windows
// (the message table's own search order), without the closing stop and line
// end, so that they read after a file's name.
std::string WordsOf(DWORD error) {
  wchar_t* text = nullptr;
  // With ALLOCATE_BUFFER the call stores the address of its own buffer in `text`, hence the cast;
  // IGNORE_INSERTS leaves placeholders such as %1 alone, as no arguments are given.
  const DWORD length = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
          FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  if (length == 0 || text == nullptr) {
    return "error " + std::to_string(error);
  }
  // Copied first, because LocalFree ends the buffer's life.
  std::wstring words(text, length);
  ::LocalFree(text);
  // "Access is denied.\r\n" loses \n, \r and the stop in turn.
  while (!words.empty() && (words.back() == L'\r' || words.back() == L'\n' ||
                            words.back() == L' ' || words.back() == L'.' ||
                            words.back() == L'\x3002')) {  // 。
    words.pop_back();
  }
  return Utf8Of(words);
}

}  // namespace

Cause WindowsCause(std::uint32_t error) {
  // The number alone cannot tell a share from a local disk, so `served` starts false; Served in
  // file_system.cpp sets it.
  return Cause{.code = BaseCode::kSystem,
               .error = KindOf(error),
               .words = WordsOf(error),
               .served = false};
}

}  // namespace quorbel::platform
