#include "texts/words.h"

#include <QCoreApplication>
#include <cerrno>
#include <iterator>

#include "filelist/filelist.h"
#include "platform/file_system.h"

namespace quorbel {
namespace {

// The contexts of the words in the translation.
class Reasons {
  Q_DECLARE_TR_FUNCTIONS(Reasons)
};
class Groups {
  Q_DECLARE_TR_FUNCTIONS(Groups)
};

// The system's words for the errors a run meets, as the C library says them
// in English, for the translation to find; any other error is said in the
// system's English.
struct ErrorWords {
  int error;
  const char* words;
};
constexpr ErrorWords kErrorWords[] = {
    {EPERM, QT_TRANSLATE_NOOP("SystemError", "Operation not permitted")},
    {ENOENT, QT_TRANSLATE_NOOP("SystemError", "No such file or directory")},
    {EINTR, QT_TRANSLATE_NOOP("SystemError", "Interrupted system call")},
    {EIO, QT_TRANSLATE_NOOP("SystemError", "Input/output error")},
    {ENXIO, QT_TRANSLATE_NOOP("SystemError", "No such device or address")},
    {EBADF, QT_TRANSLATE_NOOP("SystemError", "Bad file descriptor")},
    {EAGAIN,
     QT_TRANSLATE_NOOP("SystemError", "Resource temporarily unavailable")},
    {ENOMEM, QT_TRANSLATE_NOOP("SystemError", "Cannot allocate memory")},
    {EACCES, QT_TRANSLATE_NOOP("SystemError", "Permission denied")},
    {EBUSY, QT_TRANSLATE_NOOP("SystemError", "Device or resource busy")},
    {ENODEV, QT_TRANSLATE_NOOP("SystemError", "No such device")},
    {ENOTDIR, QT_TRANSLATE_NOOP("SystemError", "Not a directory")},
    {EISDIR, QT_TRANSLATE_NOOP("SystemError", "Is a directory")},
    {EINVAL, QT_TRANSLATE_NOOP("SystemError", "Invalid argument")},
    {ENFILE, QT_TRANSLATE_NOOP("SystemError", "Too many open files in system")},
    {EMFILE, QT_TRANSLATE_NOOP("SystemError", "Too many open files")},
    {ETXTBSY, QT_TRANSLATE_NOOP("SystemError", "Text file busy")},
    {EFBIG, QT_TRANSLATE_NOOP("SystemError", "File too large")},
    {ENOSPC, QT_TRANSLATE_NOOP("SystemError", "No space left on device")},
    {EROFS, QT_TRANSLATE_NOOP("SystemError", "Read-only file system")},
    {ENAMETOOLONG, QT_TRANSLATE_NOOP("SystemError", "File name too long")},
    {ENOLCK, QT_TRANSLATE_NOOP("SystemError", "No locks available")},
    {ENOSYS, QT_TRANSLATE_NOOP("SystemError", "Function not implemented")},
    {ELOOP,
     QT_TRANSLATE_NOOP("SystemError", "Too many levels of symbolic links")},
    {ENODATA, QT_TRANSLATE_NOOP("SystemError", "No data available")},
    {EBADMSG, QT_TRANSLATE_NOOP("SystemError", "Bad message")},
    {EOVERFLOW,
     QT_TRANSLATE_NOOP("SystemError", "Value too large for defined data type")},
    {EOPNOTSUPP, QT_TRANSLATE_NOOP("SystemError", "Operation not supported")},
    {ENETUNREACH, QT_TRANSLATE_NOOP("SystemError", "Network is unreachable")},
    {ENOTCONN,
     QT_TRANSLATE_NOOP("SystemError", "Transport endpoint is not connected")},
    {ETIMEDOUT, QT_TRANSLATE_NOOP("SystemError", "Connection timed out")},
    {ECONNREFUSED, QT_TRANSLATE_NOOP("SystemError", "Connection refused")},
    {EHOSTDOWN, QT_TRANSLATE_NOOP("SystemError", "Host is down")},
    {EHOSTUNREACH, QT_TRANSLATE_NOOP("SystemError", "No route to host")},
    {ENETDOWN, QT_TRANSLATE_NOOP("SystemError", "Network is down")},
    {ECONNRESET, QT_TRANSLATE_NOOP("SystemError", "Connection reset by peer")},
    {ECONNABORTED,
     QT_TRANSLATE_NOOP("SystemError", "Software caused connection abort")},
    {ESHUTDOWN, QT_TRANSLATE_NOOP("SystemError",
                                  "Cannot send after transport endpoint "
                                  "shutdown")},
    {ESTALE, QT_TRANSLATE_NOOP("SystemError", "Stale file handle")},
    {EUCLEAN, QT_TRANSLATE_NOOP("SystemError", "Structure needs cleaning")},
    {EREMOTEIO, QT_TRANSLATE_NOOP("SystemError", "Remote I/O error")},
    {EDQUOT, QT_TRANSLATE_NOOP("SystemError", "Disk quota exceeded")},
    {ENOMEDIUM, QT_TRANSLATE_NOOP("SystemError", "No medium found")},
};

QString ErrorText(int error) {
  for (const ErrorWords& known : kErrorWords) {
    if (known.error == error) {
      return QCoreApplication::translate("SystemError", known.words);
    }
  }
  return QString::fromStdString(platform::SystemErrorText(error));
}

// How a share that has stopped answering shows: errors of the network,
// which no local disk gives, and on a served volume EAGAIN (a cifs client
// that gave up) and EIO (an NFS client mounted soft that gave up, or a
// server whose disk failed).
enum class Share { kNotTold, kStopped, kStoppedOrFailed };
Share ShareOf(const Cause& cause) {
  if (cause.code != Code::kSystem) return Share::kNotTold;
  switch (cause.error) {
    case EHOSTDOWN:
    case EHOSTUNREACH:
    case ENETDOWN:
    case ENETUNREACH:
    case ECONNREFUSED:
    case ECONNRESET:
    case ECONNABORTED:
    case ENOTCONN:
    case ETIMEDOUT:
    case ESHUTDOWN:
      return Share::kStopped;
    case EAGAIN:
      return cause.served ? Share::kStopped : Share::kNotTold;
    case EIO:
      return cause.served ? Share::kStoppedOrFailed : Share::kNotTold;
    default:
      return Share::kNotTold;
  }
}

// What failed underneath: the system's error, or the file's end.
QString CauseText(const Cause& cause) {
  if (cause.code == Code::kEndedEarly) {
    return Reasons::tr("the file ended early");
  }
  switch (ShareOf(cause)) {
    case Share::kStopped:
      return Reasons::tr("the share stopped answering (%1)")
          .arg(ErrorText(cause.error));
    case Share::kStoppedOrFailed:
      return Reasons::tr("the share stopped answering or failed (%1)")
          .arg(ErrorText(cause.error));
    case Share::kNotTold:
      break;
  }
  return ErrorText(cause.error);
}

// The same, where the failure was to set a file's time: there the system
// refuses anyone but the file's owner.
QString TimeCauseText(const Cause& cause) {
  if (cause.code == Code::kSystem && cause.error == EPERM) {
    return Reasons::tr(
        "Operation not permitted: only the file's owner may set its time");
  }
  return CauseText(cause);
}

// Where the header ended: "before the end card at record 7 (ENDTIME)".
QString Where(const Facts& facts) {
  if (!facts.ended) {
    return Reasons::tr("in its %1 header records, which hold no end card")
        .arg(facts.records);
  }
  if (facts.end_keyword.empty()) {
    return Reasons::tr("before the end card at record %1")
        .arg(facts.end_record);
  }
  return Reasons::tr("before the end card at record %1 (%2)")
      .arg(QString::number(facts.end_record), Shown(facts.end_keyword));
}

// What the header holds that tells why it takes no whole stamp, as an
// aside: " (it is compressed with gzip, not a plain FITS file)".
QString Aside(const Facts& facts) {
  switch (facts.held) {
    case Held::kNothingMore:
    case Held::kDateAndTime:
      return {};
    case Held::kAllZeros:
      return Reasons::tr(
          " (its header is all zero bytes: the file may not be written yet)");
    case Held::kGzip:
      return Reasons::tr(
          " (it is compressed with gzip, not a plain FITS file)");
    case Held::kOtherCase:
      return Reasons::tr(
                 " (keywords are read in capitals only, and this header "
                 "holds %1)")
          .arg(Shown(facts.keyword));
    case Held::kUnderscores:
      if (!facts.second_keyword.empty()) {
        return Reasons::tr(
                   " (it holds %1 and %2, with underscores, where this tool "
                   "reads DATE-OBS and TIME-OBS, with hyphens)")
            .arg(Shown(facts.keyword), Shown(facts.second_keyword));
      }
      return Reasons::tr(
                 " (it holds %1, with an underscore, where this tool reads "
                 "%2, with a hyphen)")
          .arg(Shown(facts.keyword), Shown(facts.keyword).replace(u'_', u'-'));
  }
  return {};
}

QString NotRegular(FileKind kind) {
  switch (kind) {
    case FileKind::kFolder:
      return Reasons::tr("not a regular file (a folder)");
    case FileKind::kFifo:
      return Reasons::tr("not a regular file (a FIFO)");
    case FileKind::kDevice:
      return Reasons::tr("not a regular file (a device)");
    case FileKind::kSocket:
      return Reasons::tr("not a regular file (a socket)");
    case FileKind::kOther:
      break;
  }
  return Reasons::tr("not a regular file");
}

// What a header holds or lacks, for the codes of the stamp.
QString HeaderReason(Code code, const Facts& facts) {
  switch (code) {
    case Code::kNoHeader:
      return Reasons::tr(
          "shorter than one 80-byte header record, so it holds no header; "
          "nothing was changed");
    case Code::kNoEndCard:
      return Reasons::tr(
          "its header runs past the 500 records this tool reads, with no END "
          "card among them; nothing was changed");
    case Code::kOutsideTheYears:
      return Reasons::tr(
          "the stamp would fall outside the years 0000 to 9999; nothing was "
          "written");
    case Code::kAlreadyRestamped:
      return Reasons::tr(
          "already restamped: its modification time has moved since, so a "
          "new stamp would be wrong");
    case Code::kAlreadyStampedSo:
      return Reasons::tr(
          "already restamped, with the stamp of its modification time; "
          "nothing was changed");
    case Code::kOtherUtCard:
      return Reasons::tr(
                 "it already holds a UT card of another program (record %1), "
                 "which would stand beside the new one; nothing was changed")
          .arg(facts.record);
    case Code::kContinuedCard:
      return Reasons::tr(
                 "its %1 card (record %2) is continued on a CONTINUE card, "
                 "which would stay joined to the new value; nothing was "
                 "changed")
          .arg(Shown(facts.keyword), QString::number(facts.record));
    case Code::kNoTimeObs:
      if (facts.held == Held::kDateAndTime) {
        return Reasons::tr(
                   "its DATE-OBS card (record %1) holds the date and the time "
                   "together ('%2'), and there is no TIME-OBS card %3: this "
                   "tool writes the date and the time as two cards (DATE-OBS, "
                   "and UT where TIME-OBS stood), so it leaves such a header "
                   "alone; nothing was changed")
            .arg(QString::number(facts.record), Shown(facts.value),
                 Where(facts));
      }
      return Reasons::tr(
                 "no TIME-OBS card %1, so the stamp's time of day would be "
                 "lost%2; nothing was changed")
          .arg(Where(facts), Aside(facts));
    case Code::kNoDateObs:
      return Reasons::tr(
                 "no DATE-OBS card %1, so the stamp's date would be lost%2; "
                 "nothing was changed")
          .arg(Where(facts), Aside(facts));
    case Code::kNeitherCard:
      return Reasons::tr(
                 "no DATE-OBS or TIME-OBS card %1%2; nothing was "
                 "changed")
          .arg(Where(facts), Aside(facts));
    case Code::kCutShortMoved:
      return Reasons::tr(
                 "a restamp of it was cut short, and its modification time "
                 "(or the subtraction) no longer gives the stamp its header "
                 "already holds (%1), so it cannot be finished; nothing was "
                 "changed")
          .arg(Shown(facts.value));
    case Code::kPartOfStamp:
      return Reasons::tr(
          "it holds part of a stamp of this tool but not all of one; nothing "
          "was changed");
    default:
      return {};
  }
}

// What the write met, and what other programs did meanwhile.
QString WriteReason(Code code, const Facts& facts) {
  switch (code) {
    case Code::kCardsNotRead:
      return Reasons::tr(
          "the cards to write are not those read from the file; nothing was "
          "written");
    case Code::kTimeNotSettable:
      return Reasons::tr(
                 "its modification time could not be set (%1), so it could "
                 "not be put back should the write fail; nothing was changed")
          .arg(TimeCauseText(facts.cause));
    case Code::kHeaderChanged:
      return Reasons::tr(
          "another program changed its header since it was read");
    case Code::kShrank:
      return Reasons::tr("the file shrank after its header was read");
    case Code::kTimeNotKept:
      return Reasons::tr(
                 "its modification time could not be kept while the header "
                 "was written (%1)")
          .arg(TimeCauseText(facts.cause));
    case Code::kNotFlushed:
      return (facts.served
                  ? Reasons::tr("it could not be flushed to its storage (%1)")
                  : Reasons::tr("its volume could not be flushed to disk (%1)"))
          .arg(CauseText(facts.cause));
    case Code::kNotChecked:
      return Reasons::tr(
                 "its new header could not be checked (%1), so its "
                 "modification time was not moved: it may hold the new stamp "
                 "under its old time")
          .arg(CauseText(facts.cause));
    case Code::kReplaced:
      return Reasons::tr(
          "the file at this name was replaced during the run and was not "
          "restamped");
    case Code::kRemoved:
      return Reasons::tr(
          "the file was removed or renamed during the run and was not "
          "restamped");
    case Code::kRewritten:
      return Reasons::tr(
          "another program rewrote its header during the run; the file was "
          "left as that program left it");
    case Code::kWrittenMeanwhile:
      if (facts.size_before != facts.size_after) {
        return Reasons::tr(
                   "another program wrote to the file during the run (its "
                   "size changed from %1 to %2 bytes); its header holds the "
                   "new stamp, but its modification time is that program's")
            .arg(facts.size_before)
            .arg(facts.size_after);
      }
      return Reasons::tr(
          "another program wrote to the file during the run; its header holds "
          "the new stamp, but its modification time is that program's");
    case Code::kTimeNotMoved:
      return Reasons::tr(
                 "restamped and on disk, but its modification time could not "
                 "be moved to now (%1)")
          .arg(TimeCauseText(facts.cause));
    case Code::kTimeNotFlushed:
      return Reasons::tr(
                 "restamped and on its storage, but its new modification time "
                 "could not be flushed there (%1)")
          .arg(CauseText(facts.cause));
    case Code::kVolumeNotFlushed:
      return Reasons::tr(
                 "its volume could not be flushed to disk (%1): its new header "
                 "is on disk, but its new modification time may not be")
          .arg(CauseText(facts.cause));
    case Code::kLockedByOther:
      return Reasons::tr(
          "another program holds a lock on it; nothing was changed: restamp "
          "it once that program is done with it");
    case Code::kLockedByRun:
      return Reasons::tr(
          "another run of Quorbel is restamping it; nothing was changed");
    case Code::kTimeChanged:
      return Reasons::tr(
          "its modification time changed during the run, after the stamp "
          "was made from it; nothing was changed");
    case Code::kDesktopShare:
      return Reasons::tr(
          "it is on a share opened through the desktop (the file manager's "
          "gvfs), where no file can be changed in place; nothing was "
          "changed: mount the share by the system (cifs or NFS, as mount or "
          "/etc/fstab does) and restamp it there");
    default:
      return {};
  }
}

// Why a name or a line of the list is not taken.
QString ListReason(Code code, const Facts& facts) {
  constexpr int kHex = 16;
  constexpr int kCodePointDigits = 4;
  switch (code) {
    case Code::kNotFitsName:
      return Reasons::tr(
          "passed over: a name must end in .fit, .Fit, .FIT, .fts, .Fts, "
          ".FTS, fits, Fits or FITS after at least one other character; "
          "nothing was changed");
    case Code::kBlankAfterEnding:
      return Reasons::tr(
          "the name ends in a blank or a tab after its FITS ending, so it was "
          "passed over; nothing was changed");
    case Code::kSameFile:
      return Reasons::tr(
                 "the same file as %1, earlier in the list; a file is "
                 "restamped once per run")
          .arg(Shown(facts.other_name));
    case Code::kBadListLine:
      return Reasons::tr(
                 "line %1 holds a character that no file name can hold "
                 "(U+%2). Correct that line and press OK again; no file was "
                 "changed.")
          .arg(QString::number(facts.line),
               QString::number(static_cast<unsigned>(facts.character), kHex)
                   .toUpper()
                   .rightJustified(kCodePointDigits, u'0'));
    default:
      return {};
  }
}

// What a file holds after a write that failed.
QString LeftText(const Facts& facts) {
  switch (facts.left) {
    case Left::kUntold:
      return {};
    case Left::kNothingWritten:
      return Reasons::tr("nothing was written");
    case Left::kNothingChanged:
      return Reasons::tr("nothing was changed");
    case Left::kWrittenBack:
      return Reasons::tr("the header was written back as it was");
    case Left::kWrittenBackUnflushed:
      return Reasons::tr(
                 "the header was written back as it was, but that could not "
                 "be flushed to disk (%1)")
          .arg(CauseText(facts.left_cause));
    case Left::kPartlyRewritten:
      return Reasons::tr(
                 "the header could not be written back and may be partly "
                 "rewritten (%1)")
          .arg(facts.left_cause.code == Code::kOk
                   ? Reasons::tr("it reads back changed")
                   : CauseText(facts.left_cause));
    case Left::kUnknown:
      return Reasons::tr(
                 "whether the header is as it was is unknown: it could not be "
                 "read again (%1)")
          .arg(CauseText(facts.left_cause));
  }
  return {};
}

// What happened, before what it left.
QString WhatHappened(const Status& failure) {
  const Facts& facts = failure.facts();
  switch (failure.code()) {
    case Code::kOk:
      return {};
    case Code::kSystem:
      return CauseText(facts.cause);
    case Code::kNameHoldsNul:
      return Reasons::tr("the name holds a NUL character");
    case Code::kNotRegularFile:
      return NotRegular(facts.kind);
    case Code::kEndedEarly:
      return Reasons::tr("the file ended early");
    default:
      break;
  }
  for (const auto reason : {HeaderReason, WriteReason, ListReason}) {
    if (QString words = reason(failure.code(), facts); !words.isEmpty()) {
      return words;
    }
  }
  return Reasons::tr("unknown failure");
}

}  // namespace

QString Shown(const std::string& bytes) {
  return QString::fromStdU16String(ToListText(bytes));
}

QString Reason(const Status& failure) {
  const Facts& facts = failure.facts();
  QString reason = WhatHappened(failure);
  if (facts.left != Left::kUntold) {
    reason = Reasons::tr("%1; %2").arg(reason, LeftText(facts));
  }
  if (facts.time_not_back.code != Code::kOk) {
    reason = Reasons::tr("%1; its modification time could not be put back (%2)")
                 .arg(reason, TimeCauseText(facts.time_not_back));
  }
  return reason;
}

QString Message(const Status& failure) {
  if (failure.subject().empty()) return Reason(failure);
  return Reasons::tr("%1: %2").arg(Shown(failure.subject()), Reason(failure));
}

QString GroupLabel(const Status& failure) {
  const Facts& facts = failure.facts();
  switch (failure.code()) {
    case Code::kOk:
      return {};
    case Code::kSystem:
      return CauseText(facts.cause);
    case Code::kNameHoldsNul:
      return Groups::tr("the name holds a NUL character");
    case Code::kNotRegularFile:
      return Groups::tr("not a regular file");
    case Code::kEndedEarly:
      return Groups::tr("the file ended early");
    case Code::kNoHeader:
      return Groups::tr("shorter than one header record");
    case Code::kNoEndCard:
      return Groups::tr("a header past 500 records");
    case Code::kOutsideTheYears:
      return Groups::tr("the stamp would fall outside the years 0000 to 9999");
    case Code::kAlreadyRestamped:
      return Groups::tr("already restamped, and its time has moved since");
    case Code::kAlreadyStampedSo:
      return Groups::tr("already restamped with the stamp of its time");
    case Code::kOtherUtCard:
      return Groups::tr("a UT card of another program");
    case Code::kContinuedCard:
      return Groups::tr("DATE-OBS or TIME-OBS continued on a CONTINUE card");
    case Code::kNoTimeObs:
    case Code::kNoDateObs:
    case Code::kNeitherCard:
      if (facts.held == Held::kDateAndTime) {
        return Groups::tr("the date and the time in one DATE-OBS value");
      }
      if (facts.held == Held::kUnderscores) {
        return Groups::tr("DATE_OBS or TIME_OBS, with underscores");
      }
      return failure.code() == Code::kNoTimeObs ? Groups::tr("no TIME-OBS card")
             : failure.code() == Code::kNoDateObs
                 ? Groups::tr("no DATE-OBS card")
                 : Groups::tr("no DATE-OBS or TIME-OBS card");
    case Code::kCutShortMoved:
      return Groups::tr("a restamp cut short that its time no longer gives");
    case Code::kPartOfStamp:
      return Groups::tr("part of a stamp of this tool, not all of one");
    case Code::kNotFitsName:
      return Groups::tr("passed over: not a FITS name");
    case Code::kBlankAfterEnding:
      return Groups::tr("passed over: a blank or a tab after the FITS ending");
    case Code::kSameFile:
      return Groups::tr("the same file as a name earlier in the list");
    case Code::kBadListLine:
      return Groups::tr("a line that no file name can hold");
    case Code::kCardsNotRead:
      return Groups::tr("the cards to write were not those read");
    case Code::kTimeNotSettable:
      return Groups::tr("its modification time could not be set");
    case Code::kHeaderChanged:
      return Groups::tr("another program changed its header since it was read");
    case Code::kShrank:
      return Groups::tr("the file shrank after its header was read");
    case Code::kTimeNotKept:
      return Groups::tr(
          "its modification time could not be kept during the write");
    case Code::kNotFlushed:
      return Groups::tr("it could not be flushed to its storage");
    case Code::kNotChecked:
      return Groups::tr("its new header could not be checked");
    case Code::kReplaced:
      return Groups::tr("another file was put at its name during the run");
    case Code::kRemoved:
      return Groups::tr("removed or renamed during the run");
    case Code::kRewritten:
      return Groups::tr("another program rewrote its header during the run");
    case Code::kWrittenMeanwhile:
      return Groups::tr("another program wrote to it during the run");
    case Code::kTimeNotMoved:
      return Groups::tr("restamped, but its time could not be moved to now");
    case Code::kTimeNotFlushed:
      return Groups::tr("restamped, but its new time could not be flushed");
    case Code::kVolumeNotFlushed:
      return Groups::tr("restamped, but its volume could not be flushed");
    case Code::kLockedByOther:
      return Groups::tr("locked by another program");
    case Code::kLockedByRun:
      return Groups::tr("restamped by another run of Quorbel");
    case Code::kTimeChanged:
      return Groups::tr("its modification time changed during the run");
    case Code::kDesktopShare:
      return Groups::tr("on a share opened through the desktop (gvfs)");
  }
  return Reason(failure);
}

}  // namespace quorbel
