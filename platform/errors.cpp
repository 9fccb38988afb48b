/*
 * Turns an errno value into the Cause the program reports. ErrnoCause is the way in: it hands the
 * same number to three independent lookups, which give a broad kind to act on, the exact POSIX
 * name, and English words to show. The number comes as an argument and errno itself is never read
 * here, so library calls made on the way cannot change the answer.
 */
#include "platform/errors.h"

#include <locale.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace quorbel::platform {
namespace {

// Several errors share one kind: ETIMEDOUT and ECONNREFUSED both give kShareNotAnswering, and only
// the Cause's name and words still tell them apart.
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
    // A user's spent quota counts as a full volume; the guard is for C libraries that do not
    // define it.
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
    // Errors the table below names can still end here: EINVAL and EMFILE are both kOther, told
    // apart by name.
    default:
      return SystemError::kOther;
  }
}

// The C library's errors the program words, by their POSIX names; those
// one C library lacks are left out of its table.
constexpr struct {
  // The numbers differ between systems, so each row pairs the local number with a fixed name.
  int error;
  PosixError name;
} kNames[] = {
    {EPERM, PosixError::kEPERM},
    {ENOENT, PosixError::kENOENT},
    {EINTR, PosixError::kEINTR},
    {EIO, PosixError::kEIO},
    {ENXIO, PosixError::kENXIO},
    {EBADF, PosixError::kEBADF},
    {EAGAIN, PosixError::kEAGAIN},
    {ENOMEM, PosixError::kENOMEM},
    {EACCES, PosixError::kEACCES},
    {EBUSY, PosixError::kEBUSY},
    {ENODEV, PosixError::kENODEV},
    {ENOTDIR, PosixError::kENOTDIR},
    {EISDIR, PosixError::kEISDIR},
    {EINVAL, PosixError::kEINVAL},
    {ENFILE, PosixError::kENFILE},
    {EMFILE, PosixError::kEMFILE},
#ifdef ETXTBSY
    {ETXTBSY, PosixError::kETXTBSY},
#endif
    {EFBIG, PosixError::kEFBIG},
    {ENOSPC, PosixError::kENOSPC},
    {EROFS, PosixError::kEROFS},
    {ENAMETOOLONG, PosixError::kENAMETOOLONG},
    {ENOLCK, PosixError::kENOLCK},
    {ENOSYS, PosixError::kENOSYS},
#ifdef ELOOP
    {ELOOP, PosixError::kELOOP},
#endif
#ifdef ENODATA
    {ENODATA, PosixError::kENODATA},
#endif
#ifdef EBADMSG
    {EBADMSG, PosixError::kEBADMSG},
#endif
#ifdef EOVERFLOW
    {EOVERFLOW, PosixError::kEOVERFLOW},
#endif
#ifdef EOPNOTSUPP
    {EOPNOTSUPP, PosixError::kEOPNOTSUPP},
#endif
#ifdef ENETUNREACH
    {ENETUNREACH, PosixError::kENETUNREACH},
#endif
#ifdef ENOTCONN
    {ENOTCONN, PosixError::kENOTCONN},
#endif
#ifdef ETIMEDOUT
    {ETIMEDOUT, PosixError::kETIMEDOUT},
#endif
#ifdef ECONNREFUSED
    {ECONNREFUSED, PosixError::kECONNREFUSED},
#endif
#ifdef EHOSTDOWN
    {EHOSTDOWN, PosixError::kEHOSTDOWN},
#endif
#ifdef EHOSTUNREACH
    {EHOSTUNREACH, PosixError::kEHOSTUNREACH},
#endif
#ifdef ENETDOWN
    {ENETDOWN, PosixError::kENETDOWN},
#endif
#ifdef ECONNRESET
    {ECONNRESET, PosixError::kECONNRESET},
#endif
#ifdef ECONNABORTED
    {ECONNABORTED, PosixError::kECONNABORTED},
#endif
#ifdef ESHUTDOWN
    {ESHUTDOWN, PosixError::kESHUTDOWN},
#endif
#ifdef ESTALE
    {ESTALE, PosixError::kESTALE},
#endif
#ifdef EUCLEAN
    {EUCLEAN, PosixError::kEUCLEAN},
#endif
#ifdef EREMOTEIO
    {EREMOTEIO, PosixError::kEREMOTEIO},
#endif
#ifdef EDQUOT
    {EDQUOT, PosixError::kEDQUOT},
#endif
#ifdef ENOMEDIUM
    {ENOMEDIUM, PosixError::kENOMEDIUM},
#endif
};

// The POSIX name of `error`, where it is one the program words.
PosixError NameOf(int error) {
  for (const auto& known : kNames) {
    if (known.error == error) return known.name;
  }
  // A kind does not imply a name: EILSEQ is kNameNotAllowed above but has no row, so it gives
  // kNone.
  return PosixError::kNone;
}

// Returns a copy, as a later call may overwrite the C library's own text.
std::string EnglishWords(int error) {
#ifdef _WIN32
  // Windows' C library has its words in English only.
  return std::strerror(error);
#else
  // The C locale's words are English; the process's locale may be another.
  static const locale_t kEnglish = ::newlocale(LC_ALL_MASK, "C", nullptr);
  // The locale is made once and kept, so a failure to make it lasts for the whole process: error 5
  // then reads "error 5".
  if (kEnglish == nullptr) return "error " + std::to_string(error);
  return ::strerror_l(error, kEnglish);
#endif
}

}  // namespace

// `served` is false even for kShareNotAnswering, as the number alone does not tell which volume it
// came from.
Cause ErrnoCause(int error) {
  return Cause{.code = BaseCode::kSystem,
               .error = KindOf(error),
               .words = EnglishWords(error),
               .served = false,
               .posix = NameOf(error)};
}

}  // namespace quorbel::platform
