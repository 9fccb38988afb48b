#include "platform/errors.h"

#include <locale.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace quorbel::platform {
namespace {

SystemError KindOf(int error) {
  switch (error) {
    case ENOENT:
      return SystemError::kNotFound;
    case EACCES:
      return SystemError::kAccessDenied;
    case EPERM:
      return SystemError::kNotPermitted;
    case EROFS:
      return SystemError::kReadOnlyVolume;
    case ENOSPC:
#ifdef EDQUOT
    case EDQUOT:
#endif
      return SystemError::kNoSpace;
    case EBUSY:
    case ETXTBSY:
      return SystemError::kInUse;
    case EAGAIN:
      return SystemError::kTryAgain;
    // Errors of the network, which no local disk gives.
#ifdef EHOSTDOWN
    case EHOSTDOWN:
#endif
    case EHOSTUNREACH:
    case ENETDOWN:
    case ENETUNREACH:
    case ECONNREFUSED:
    case ECONNRESET:
    case ECONNABORTED:
    case ENOTCONN:
    case ETIMEDOUT:
#ifdef ESHUTDOWN
    case ESHUTDOWN:
#endif
      return SystemError::kShareNotAnswering;
    case EIO:
      return SystemError::kIoError;
    case ENAMETOOLONG:
    case EILSEQ:
      return SystemError::kNameNotAllowed;
    default:
      return SystemError::kOther;
  }
}

std::string EnglishWords(int error) {
#ifdef _WIN32
  // Windows' C library has its words in English only.
  return std::strerror(error);
#else
  // The C locale's words are English; the process's locale may be another.
  static const locale_t kEnglish = ::newlocale(LC_ALL_MASK, "C", nullptr);
  if (kEnglish == nullptr) return "error " + std::to_string(error);
  return ::strerror_l(error, kEnglish);
#endif
}

}  // namespace

Cause ErrnoCause(int error) {
  return Cause{.code = BaseCode::kSystem,
               .error = KindOf(error),
               .words = EnglishWords(error),
               .served = false};
}

}  // namespace quorbel::platform
