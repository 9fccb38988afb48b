/*
 * Turns the failures of a run into sentences for the user, in the language whose translator is
 * installed at the moment of the call. Reason looks up the failure's code in kWords, translates
 * the English kept there and lets the row's function fill in facts such as a record number, an
 * owner or a cause; it then adds what the file holds after a failed write. Message puts the name
 * of the file in front, and GroupLabel gives a shorter label without such details, so that files
 * refused alike can share it. System errors come through CauseText, which takes its words from
 * kErrorWords or from the system itself. Both tables are constant and hold untranslated literals,
 * and static assertions tie them to their enumerations, so a new code or named error needs its row
 * here.
 */
#include "texts/words.h"

#include <QCoreApplication>
#include <cstddef>
#include <iterator>

#include "batch/batch.h"
#include "filelist/filelist.h"
#include "folders/folder_model.h"
#include "header/header_cards.h"
#include "header/stamp.h"
#include "header/written_header.h"
#include "platform/file_system.h"

namespace quorbel {
namespace {

using platform::FileCode;
using platform::FileKind;

// The contexts of the words in the translation.
class Reasons {
  // The name given here is the context under which tr looks up a sentence. It must stay equal to
  // the "Reasons" in the table's QT_TRANSLATE_NOOP marks and in the translate call of Reason, or
  // the lookup misses and the English is shown.
  Q_DECLARE_TR_FUNCTIONS(Reasons)
};
// Kept apart from Reasons because some English words stand in both, such as "the file ended
// early"; with two contexts a translator can word the label otherwise than the sentence.
class Groups {
  Q_DECLARE_TR_FUNCTIONS(Groups)
};

// The words of the C library's errors a run meets, by their POSIX names, in
// English (glibc's words) for the translation; any other error, and a
// system's own (Windows', in the user's language already), is shown in the
// system's words as they come.
constexpr struct {
  // Not read when the words are looked up: ErrorText goes by position, and InOrder uses this field
  // to prove at compile time that the positions are right.
  PosixError name;
  // The macro around each literal marks it for the translation tools and leaves the English as it
  // is. The translation itself happens in ErrorText, at each call, so a language installed later
  // still takes effect.
  const char* words;
} kErrorWords[] = {
    {PosixError::kEPERM,
     QT_TRANSLATE_NOOP("SystemError", "Operation not permitted")},
    {PosixError::kENOENT,
     QT_TRANSLATE_NOOP("SystemError", "No such file or directory")},
    {PosixError::kEINTR,
     QT_TRANSLATE_NOOP("SystemError", "Interrupted system call")},
    {PosixError::kEIO, QT_TRANSLATE_NOOP("SystemError", "Input/output error")},
    {PosixError::kENXIO,
     QT_TRANSLATE_NOOP("SystemError", "No such device or address")},
    {PosixError::kEBADF,
     QT_TRANSLATE_NOOP("SystemError", "Bad file descriptor")},
    {PosixError::kEAGAIN,
     QT_TRANSLATE_NOOP("SystemError", "Resource temporarily unavailable")},
    {PosixError::kENOMEM,
     QT_TRANSLATE_NOOP("SystemError", "Cannot allocate memory")},
    {PosixError::kEACCES,
     QT_TRANSLATE_NOOP("SystemError", "Permission denied")},
    {PosixError::kEBUSY,
     QT_TRANSLATE_NOOP("SystemError", "Device or resource busy")},
    {PosixError::kENODEV, QT_TRANSLATE_NOOP("SystemError", "No such device")},
    {PosixError::kENOTDIR, QT_TRANSLATE_NOOP("SystemError", "Not a directory")},
    {PosixError::kEISDIR, QT_TRANSLATE_NOOP("SystemError", "Is a directory")},
    {PosixError::kEINVAL, QT_TRANSLATE_NOOP("SystemError", "Invalid argument")},
    {PosixError::kENFILE,
     QT_TRANSLATE_NOOP("SystemError", "Too many open files in system")},
    {PosixError::kEMFILE,
     QT_TRANSLATE_NOOP("SystemError", "Too many open files")},
    {PosixError::kETXTBSY, QT_TRANSLATE_NOOP("SystemError", "Text file busy")},
    {PosixError::kEFBIG, QT_TRANSLATE_NOOP("SystemError", "File too large")},
    {PosixError::kENOSPC,
     QT_TRANSLATE_NOOP("SystemError", "No space left on device")},
    {PosixError::kEROFS,
     QT_TRANSLATE_NOOP("SystemError", "Read-only file system")},
    {PosixError::kENAMETOOLONG,
     QT_TRANSLATE_NOOP("SystemError", "File name too long")},
    {PosixError::kENOLCK,
     QT_TRANSLATE_NOOP("SystemError", "No locks available")},
    {PosixError::kENOSYS,
     QT_TRANSLATE_NOOP("SystemError", "Function not implemented")},
    {PosixError::kELOOP,
     QT_TRANSLATE_NOOP("SystemError", "Too many levels of symbolic links")},
    {PosixError::kENODATA,
     QT_TRANSLATE_NOOP("SystemError", "No data available")},
    {PosixError::kEBADMSG, QT_TRANSLATE_NOOP("SystemError", "Bad message")},
    {PosixError::kEOVERFLOW,
     QT_TRANSLATE_NOOP("SystemError", "Value too large for defined data type")},
    {PosixError::kEOPNOTSUPP,
     QT_TRANSLATE_NOOP("SystemError", "Operation not supported")},
    {PosixError::kENETUNREACH,
     QT_TRANSLATE_NOOP("SystemError", "Network is unreachable")},
    {PosixError::kENOTCONN,
     QT_TRANSLATE_NOOP("SystemError", "Transport endpoint is not connected")},
    {PosixError::kETIMEDOUT,
     QT_TRANSLATE_NOOP("SystemError", "Connection timed out")},
    {PosixError::kECONNREFUSED,
     QT_TRANSLATE_NOOP("SystemError", "Connection refused")},
    {PosixError::kEHOSTDOWN, QT_TRANSLATE_NOOP("SystemError", "Host is down")},
    {PosixError::kEHOSTUNREACH,
     QT_TRANSLATE_NOOP("SystemError", "No route to host")},
    {PosixError::kENETDOWN,
     QT_TRANSLATE_NOOP("SystemError", "Network is down")},
    {PosixError::kECONNRESET,
     QT_TRANSLATE_NOOP("SystemError", "Connection reset by peer")},
    {PosixError::kECONNABORTED,
     QT_TRANSLATE_NOOP("SystemError", "Software caused connection abort")},
    {PosixError::kESHUTDOWN,
     QT_TRANSLATE_NOOP("SystemError",
                       "Cannot send after transport endpoint shutdown")},
    {PosixError::kESTALE,
     QT_TRANSLATE_NOOP("SystemError", "Stale file handle")},
    {PosixError::kEUCLEAN,
     QT_TRANSLATE_NOOP("SystemError", "Structure needs cleaning")},
    {PosixError::kEREMOTEIO,
     QT_TRANSLATE_NOOP("SystemError", "Remote I/O error")},
    {PosixError::kEDQUOT,
     QT_TRANSLATE_NOOP("SystemError", "Disk quota exceeded")},
    {PosixError::kENOMEDIUM,
     QT_TRANSLATE_NOOP("SystemError", "No medium found")},
};
// One less than kCount, because the rows begin at the value 1: no row stands for the value 0.
static_assert(std::size(kErrorWords) ==
                  static_cast<std::size_t>(PosixError::kCount) - 1,
              "each of the C library's errors named needs its words, once");

// The count alone would still pass with two rows swapped, and ErrorText would then give one error
// the words of another. This walks the table at compile time and compares each row's name with its
// place.
constexpr bool InOrder() {
  for (std::size_t i = 0; i < std::size(kErrorWords); ++i) {
    // Row 0 must hold the value 1 (kEPERM), row 1 the value 2 (kENOENT), and so on: the same shift
    // by one that ErrorText undoes when it indexes the table.
    if (static_cast<std::size_t>(kErrorWords[i].name) != i + 1) return false;
  }
  return true;
}
static_assert(InOrder(), "the words of the C library's errors in name order");

// Gives the bare words of an error, without a guess at what lies behind it; CauseText sets them in
// a wider sentence where it can tell more.
QString ErrorText(const Cause& cause) {
  // This must come before the lookup, since kNone has no row. The words that came with the cause
  // are read as UTF-8 and are not translated.
  if (cause.posix == PosixError::kNone) {
    return QString::fromStdString(cause.words);
  }
  // The value less one is the row: kENOENT is 2, so row 1 gives "No such file or directory".
  // InOrder and the count above keep this index right for the errors named in the table.
  return QCoreApplication::translate(
      "SystemError",
      kErrorWords[static_cast<std::size_t>(cause.posix) - 1].words);
}

// How a share that has stopped answering shows: errors of the network,
// which no local disk gives, and on a served volume a refusal for now (a
// cifs client that gave up) and an I/O error (an NFS client mounted soft
// that gave up, or a server whose disk failed).
enum class Share { kNotTold, kStopped, kStoppedOrFailed };
// Judges by the kind of error and, where that is not enough, by whether the volume is served;
// CauseText picks its sentence from the answer.
Share ShareOf(const Cause& cause) {
  // The field error is looked at only under kSystem; for other codes its value must not lead to
  // talk of a share.
  if (cause.code != BaseCode::kSystem) return Share::kNotTold;
  switch (cause.error) {
    case SystemError::kShareNotAnswering:
      return Share::kStopped;
    // The same error means different things by volume: on a served one it is taken as a share that
    // gave up for now, on a local one the system's own words stand.
    case SystemError::kTryAgain:
      return cause.served ? Share::kStopped : Share::kNotTold;
    // An I/O error on a served volume can come from a lost connection or from a failed disk behind
    // it, so the answer leaves both open rather than blame the network.
    case SystemError::kIoError:
      return cause.served ? Share::kStoppedOrFailed : Share::kNotTold;
    default:
      return Share::kNotTold;
  }
}

// What failed underneath: the system's error, or the file's end.
QString CauseText(const Cause& cause) {
  // ShareOf gives kNotTold for this code, so without this test it would fall through to ErrorText
  // and be shown as if it were an error of the system.
  if (cause.code == BaseCode::kEndedEarly) {
    return Reasons::tr("the file ended early");
  }
  // The system's words stay in parentheses behind the plainer sentence. An I/O error named kEIO
  // reads "the share stopped answering or failed (Input/output error)" on a served volume, and
  // just "Input/output error" on a local one.
  switch (ShareOf(cause)) {
    case Share::kStopped:
      return Reasons::tr("the share stopped answering (%1)")
          .arg(ErrorText(cause));
    case Share::kStoppedOrFailed:
      return Reasons::tr("the share stopped answering or failed (%1)")
          .arg(ErrorText(cause));
    // Leaves the switch, not the function: the checks for a file in use and the bare words below
    // still follow.
    case Share::kNotTold:
      break;
  }
  // A system of share modes refuses a file another program has open to
  // write (Windows' sharing violation); Linux's busy file is the same.
  if (cause.code == BaseCode::kSystem && cause.error == SystemError::kInUse) {
    return Reasons::tr("another program has the file open (%1)")
        .arg(ErrorText(cause));
  }
  // What is left gets the bare words: system errors with no plainer sentence here, and causes of
  // other codes.
  return ErrorText(cause);
}

// The same, where the failure was to set a file's time: there the system
// refuses anyone but the file's owner.
QString TimeCauseText(const Cause& cause) {
  // Tells apart one error alone, since refused permission has this special meaning only when a
  // time is set. Used by WithTimeCause and, for a time that could not be put back, by Reason;
  // elsewhere CauseText must be used, or the owner would be blamed for unrelated refusals.
  if (cause.code == BaseCode::kSystem &&
      cause.error == SystemError::kNotPermitted) {
    return Reasons::tr(
        "Operation not permitted: only the file's owner may set its time");
  }
  return CauseText(cause);
}

// Where the header ended: "before the end card at record 7 (ENDTIME)".
QString Where(const HeaderFacts& facts) {
  // Without an end card, end_record and end_keyword tell nothing, so the number of records read is
  // given in their place: "in its 36 header records, which hold no end card".
  if (!facts.ended) {
    return Reasons::tr("in its %1 header records, which hold no end card")
        .arg(facts.records);
  }
  // A separate sentence, so that an end card without a keyword to show does not leave empty
  // parentheses behind the record number.
  if (facts.end_keyword.empty()) {
    return Reasons::tr("before the end card at record %1")
        .arg(facts.end_record);
  }
  // The number is made a string so that both values go into one call of arg, which fills the
  // places in a single pass. With two calls in a row, a keyword from the file that held "%2" would
  // itself be filled in.
  return Reasons::tr("before the end card at record %1 (%2)")
      .arg(QString::number(facts.end_record), Shown(facts.end_keyword));
}

// What the header holds that tells why it takes no whole stamp, as an
// aside: " (it is compressed with gzip, not a plain FITS file)".
QString Aside(const HeaderFacts& facts) {
  // Each aside brings its own leading blank and parentheses, because the table's reasons put %2
  // directly after a word. An empty aside then leaves no stray blank or brackets in the sentence.
  switch (facts.hint) {
    case Hint::kNothingMore:
    // NoTimeObs words this hint itself, in a whole sentence with the record and the value, so an
    // aside would add nothing there.
    case Hint::kDateAndTime:
    case Hint::kNotFits:  // said ahead of the cards (NeitherCard)
      return {};
    case Hint::kAllZeros:
      return Reasons::tr(
          " (its header is all zero bytes: the file may not be written yet)");
    case Hint::kGzip:
      return Reasons::tr(
          " (it is compressed with gzip, not a plain FITS file)");
    case Hint::kOtherCase:
      return Reasons::tr(
                 " (keywords are read in capitals only, and this header "
                 "holds %1)")
          .arg(Shown(facts.keyword));
    case Hint::kUnderscores:
      // Two keywords need the plural sentence, which names both hyphenated forms outright. With
      // one keyword, the sentence below works out the right form from the keyword itself.
      if (!facts.second_keyword.empty()) {
        return Reasons::tr(
                   " (it holds %1 and %2, with underscores, where this tool "
                   "reads DATE-OBS and TIME-OBS, with hyphens)")
            .arg(Shown(facts.keyword), Shown(facts.second_keyword));
      }
      // The hyphenated form is made from the keyword found: DATE_OBS gives "it holds DATE_OBS,
      // with an underscore, where this tool reads DATE-OBS, with a hyphen".
      return Reasons::tr(
                 " (it holds %1, with an underscore, where this tool reads "
                 "%2, with a hyphen)")
          .arg(Shown(facts.keyword), Shown(facts.keyword).replace(u'_', u'-'));
  }
  // Reached only by a value that is none of the hints listed; the switch has no default, so a
  // compiler that warns about unhandled enumerators can point to a hint added later.
  return {};
}

// Whose file it is, or that it is marked read-only, and what would let this
// user write it.
QString NotWritable(const QString& reason, const Status& failure) {
  const platform::WriteRightFacts& rights =
      failure.facts<platform::WriteRightFacts>();
  // The table's reason for kNotWritable is worded for just this case, the read-only attribute. It
  // is tested first, because owner and mode would not tell the user what to clear.
  if (rights.read_only_attribute) return reason;
  // An owner can change the mode without help, so the advice differs from that given for another
  // user's file.
  if (rights.own) {
    return Reasons::tr(
               "it is yours, but its mode (%1) does not let you write it; "
               "nothing was changed: give yourself the right to write it "
               "(chmod u+w) and restamp it")
        .arg(Shown(rights.mode));
  }
  // The owner stands at three places under the same %1, and arg fills all of them at once: for
  // root it ends "restamp it as root, or have root let you write it".
  return Reasons::tr(
             "it belongs to %1, and its mode (%2) does not let you write it; "
             "nothing was changed: restamp it as %1, or have %1 let you "
             "write it")
      .arg(Shown(rights.owner), Shown(rights.mode));
}

// Names the kind of thing found where the facts tell it. Each kind has a whole sentence of its own
// rather than a word set into a common one, so that a translation may phrase each as its language
// needs.
QString NotRegular(const QString& reason, const Status& failure) {
  switch (failure.facts<platform::KindFacts>().kind) {
    case FileKind::kFolder:
      return Reasons::tr("not a regular file (a folder)");
    case FileKind::kFifo:
      return Reasons::tr("not a regular file (a FIFO)");
    case FileKind::kDevice:
      return Reasons::tr("not a regular file (a device)");
    case FileKind::kSocket:
      return Reasons::tr("not a regular file (a socket)");
    // With no better name for the kind, the general words of the table stand.
    case FileKind::kOther:
      break;
  }
  return reason;
}

// The reasons that name what failed underneath, and those where that was
// the setting of a file's time.
QString WithCause(const QString& reason, const Status& failure) {
  // The reason passed in must still hold its %1; the callers that swap in another sentence,
  // NotFlushed and NotChecked, leave that place open for this step.
  return reason.arg(CauseText(failure.cause()));
}
QString WithTimeCause(const QString& reason, const Status& failure) {
  // For the rows about a file's time. With WithCause in its place, a refusal would read as a plain
  // "Operation not permitted" and not say that the owner alone may set the time.
  return reason.arg(TimeCauseText(failure.cause()));
}

// The reasons of a missing card: where the header ended, and what it holds
// in place of the card, if anything.
QString WhereAndAside(const QString& reason, const Status& failure) {
  const HeaderFacts& facts = failure.facts<HeaderFacts>();
  // For DATE_OBS in place of the date card and an end card ENDTIME at record 7, this gives "no
  // DATE-OBS card before the end card at record 7 (ENDTIME), so the stamp's date would be lost (it
  // holds DATE_OBS, ...); nothing was changed". One call fills both places, so text from the file
  // is not searched for places again.
  return reason.arg(Where(facts), Aside(facts));
}

// A file that holds neither card, and that leads with what tells most: that
// it does not begin as a FITS file does, where it does not.
QString NeitherCard(const QString& reason, const Status& failure) {
  const HeaderFacts& facts = failure.facts<HeaderFacts>();
  // Any other hint fits behind the table's sentence as an aside. For kNotFits, Aside returns
  // nothing, so the hint would be lost if it were passed on here.
  if (facts.hint != Hint::kNotFits) return WhereAndAside(reason, failure);
  return Reasons::tr(
             "it does not begin as a FITS file does (no SIMPLE card), and "
             "holds no DATE-OBS or TIME-OBS card %1; nothing was changed")
      .arg(Where(facts));
}

// A missing time card has two explanations: the time is simply not there, or it stands inside the
// date card. The second needs a sentence of its own, since "the time of day would be lost" would
// puzzle a user who sees it in the header.
QString NoTimeObs(const QString& reason, const Status& failure) {
  const HeaderFacts& facts = failure.facts<HeaderFacts>();
  if (facts.hint != Hint::kDateAndTime) return WhereAndAside(reason, failure);
  // The value is the file's own text and is filled in together with the other two in one call;
  // were it filled in first by itself, a "%3" inside it would be taken for the place of Where.
  return Reasons::tr(
             "its DATE-OBS card (record %1) holds the date and the time "
             "together ('%2'), and there is no TIME-OBS card %3: this "
             "tool writes the date and the time as two cards (DATE-OBS, "
             "and UT where TIME-OBS stood), so it leaves such a header "
             "alone; nothing was changed")
      .arg(QString::number(facts.record), Shown(facts.value), Where(facts));
}

// The table speaks of a volume flushed to disk, which fits a local file. For a served one the
// sentence speaks of the file and its storage instead, and the cause is filled in the same way.
QString NotFlushed(const QString& reason, const Status& failure) {
  if (!failure.facts<FlushFacts>().served) return WithCause(reason, failure);
  return WithCause(Reasons::tr("it could not be flushed to its storage (%1)"),
                   failure);
}

// The table's reason says that the modification time was not moved, which would be untrue once
// time_moved is set. What the user should do differs too: with the new time in place, a further
// restamp can check the header.
QString NotChecked(const QString& reason, const Status& failure) {
  if (!failure.facts<CheckFacts>().time_moved) {
    return WithCause(reason, failure);
  }
  return WithCause(
      Reasons::tr("its new header was written with a new modification time "
                  "but could not be checked (%1): restamp it again to check "
                  "it"),
      failure);
}

QString WrittenMeanwhile(const QString& reason, const Status& failure) {
  const SizeFacts& sizes = failure.facts<SizeFacts>();
  // A program can write without changing the size. Then there is no difference to show, and the
  // table's sentence without numbers is used.
  if (sizes.size_before == sizes.size_after) return reason;
  // Sizes of 2880 and 5760 give "its size changed from 2880 to 5760 bytes". The calls of arg may
  // follow each other here, because a number cannot hold a place to fill.
  return Reasons::tr(
             "another program wrote to the file during the run (its "
             "size changed from %1 to %2 bytes); its header holds the "
             "new stamp, but its modification time is that program's")
      .arg(sizes.size_before)
      .arg(sizes.size_after);
}

QString BadListLine(const QString& reason, const Status& failure) {
  constexpr int kHex = 16;
  constexpr int kCodePointDigits = 4;
  const ListFacts& facts = failure.facts<ListFacts>();
  // The character is written as Unicode code points are: in hexadecimal capitals with at least
  // four digits. A 7 becomes "7" and then "0007", shown as U+0007; 0xdc80 becomes "DC80". Longer
  // values are not cut, so 0x1f600 stays "1F600".
  return reason.arg(
      QString::number(facts.line),
      QString::number(static_cast<unsigned>(facts.character), kHex)
          .toUpper()
          .rightJustified(kCodePointDigits, u'0'));
}

// The words of a code: why, for a user (in the context "Reasons"), with the
// facts filled in by `say` where it has any; and what files refused alike
// have in common, in a few words, without the record, the file or the value
// each one names (in the context "Groups"). Where `reason` or `group` is
// none, the failure underneath says it.
using Say = QString (*)(const QString& reason, const Status& failure);
struct CodeWords {
  // The key that WordsOf searches for, so the order of the rows does not matter except for the
  // first, which serves codes not found.
  Code code;
  // English with its places %1, %2 still open. A reason that has such places needs a function in
  // say, or the user would see them unfilled.
  const char* reason;
  // Holds no places: GroupLabel translates it and returns it as it is, so a %1 here would be shown
  // to the user.
  const char* group;
  // Null means that the translated reason is already the whole sentence. A function gets that
  // reason, may return another in its place, and gets an empty one where the row has none.
  Say say = nullptr;
};

// One row a code.
constexpr CodeWords kWords[] = {
    {BaseCode::kOk, nullptr, nullptr},
    {BaseCode::kSystem, nullptr, nullptr,
     [](const QString&, const Status& failure) {
       // The reason is empty for this row, so the text is wholly that of the cause.
       return CauseText(failure.cause());
     }},
    {FileCode::kNameHoldsNul,
     QT_TRANSLATE_NOOP("Reasons", "the name holds a NUL character"),
     QT_TRANSLATE_NOOP("Groups", "the name holds a NUL character")},
    {FileCode::kNotRegularFile,
     QT_TRANSLATE_NOOP("Reasons", "not a regular file"),
     QT_TRANSLATE_NOOP("Groups", "not a regular file"), NotRegular},
    {BaseCode::kEndedEarly,
     QT_TRANSLATE_NOOP("Reasons", "the file ended early"),
     QT_TRANSLATE_NOOP("Groups", "the file ended early")},
    // What a header holds or lacks.
    {HeaderCode::kNoHeader,
     QT_TRANSLATE_NOOP("Reasons",
                       "shorter than one 80-byte header record, so it holds "
                       "no header; nothing was changed"),
     QT_TRANSLATE_NOOP("Groups", "shorter than one header record")},
    {HeaderCode::kNoEndCard,
     QT_TRANSLATE_NOOP("Reasons",
                       "its header runs past the 500 records this tool reads, "
                       "with no END card among them; nothing was changed"),
     QT_TRANSLATE_NOOP("Groups", "a header past 500 records")},
    {HeaderCode::kOutsideTheYears,
     QT_TRANSLATE_NOOP("Reasons",
                       "the stamp would fall outside the years 0000 to 9999; "
                       "nothing was written"),
     QT_TRANSLATE_NOOP("Groups",
                       "the stamp would fall outside the years 0000 to 9999")},
    {HeaderCode::kAlreadyRestamped,
     QT_TRANSLATE_NOOP("Reasons",
                       "already restamped: its modification time has moved "
                       "since, so a new stamp would be wrong"),
     QT_TRANSLATE_NOOP("Groups",
                       "already restamped, and its time has moved since")},
    {HeaderCode::kAlreadyStampedSo,
     QT_TRANSLATE_NOOP("Reasons",
                       "already restamped, with the stamp of its modification "
                       "time; nothing was changed"),
     QT_TRANSLATE_NOOP("Groups",
                       "already restamped with the stamp of its time")},
    {HeaderCode::kOtherUtCard,
     QT_TRANSLATE_NOOP("Reasons",
                       "it already holds a UT card of another program (record "
                       "%1), which would stand beside the new one; nothing "
                       "was changed"),
     QT_TRANSLATE_NOOP("Groups", "a UT card of another program"),
     [](const QString& reason, const Status& failure) {
       // Shows the record of the other program's card, so that the user can find it in the header.
       return reason.arg(failure.facts<HeaderFacts>().record);
     }},
    {HeaderCode::kContinuedCard,
     QT_TRANSLATE_NOOP("Reasons",
                       "its %1 card (record %2) is continued on a CONTINUE "
                       "card, which would stay joined to the new value; "
                       "nothing was changed"),
     QT_TRANSLATE_NOOP("Groups",
                       "DATE-OBS or TIME-OBS continued on a CONTINUE card"),
     [](const QString& reason, const Status& failure) {
       const HeaderFacts& facts = failure.facts<HeaderFacts>();
       // The keyword is filled in because either of two cards can be the continued one; the group
       // label names both instead, to stay the same for all such files.
       return reason.arg(Shown(facts.keyword), QString::number(facts.record));
     }},
    {HeaderCode::kNoTimeObs,
     QT_TRANSLATE_NOOP("Reasons",
                       "no TIME-OBS card %1, so the stamp's time of day would "
                       "be lost%2; nothing was changed"),
     QT_TRANSLATE_NOOP("Groups", "no TIME-OBS card"), NoTimeObs},
    {HeaderCode::kNoDateObs,
     QT_TRANSLATE_NOOP("Reasons",
                       "no DATE-OBS card %1, so the stamp's date would be "
                       "lost%2; nothing was changed"),
     QT_TRANSLATE_NOOP("Groups", "no DATE-OBS card"), WhereAndAside},
    {HeaderCode::kNeitherCard,
     QT_TRANSLATE_NOOP("Reasons",
                       "no DATE-OBS or TIME-OBS card %1%2; nothing was "
                       "changed"),
     QT_TRANSLATE_NOOP("Groups", "no DATE-OBS or TIME-OBS card"), NeitherCard},
    {HeaderCode::kCutShortMoved,
     QT_TRANSLATE_NOOP("Reasons",
                       "a restamp of it was cut short, and its modification "
                       "time (or the subtraction) no longer gives the stamp "
                       "its header already holds (%1), so it cannot be "
                       "finished; nothing was changed"),
     QT_TRANSLATE_NOOP("Groups",
                       "a restamp cut short that its time no longer gives"),
     [](const QString& reason, const Status& failure) {
       // The stamp that the header already holds is shown, so that the user can compare it with
       // the file's present time.
       return reason.arg(Shown(failure.facts<HeaderFacts>().value));
     }},
    {HeaderCode::kPartOfStamp,
     QT_TRANSLATE_NOOP("Reasons",
                       "it holds part of a stamp of this tool but not all of "
                       "one; nothing was changed"),
     QT_TRANSLATE_NOOP("Groups",
                       "part of a stamp of this tool, not all of one")},
    // Why a name or a line of the list is not taken.
    {ListCode::kNotFitsName,
     QT_TRANSLATE_NOOP("Reasons",
                       "passed over: a name must end in .fit, .Fit, .FIT, "
                       ".fts, .Fts, .FTS, fits, Fits or FITS after at least "
                       "one other character; nothing was changed"),
     QT_TRANSLATE_NOOP("Groups", "passed over: not a FITS name")},
    {ListCode::kBlankAfterEnding,
     QT_TRANSLATE_NOOP("Reasons",
                       "the name ends in a blank or a tab after its FITS "
                       "ending, so it was passed over; nothing was changed"),
     QT_TRANSLATE_NOOP("Groups",
                       "passed over: a blank or a tab after the FITS ending")},
    {ListCode::kSameFile,
     QT_TRANSLATE_NOOP("Reasons",
                       "the same file as %1, earlier in the list; a file is "
                       "restamped once per run"),
     QT_TRANSLATE_NOOP("Groups", "the same file as a name earlier in the list"),
     [](const QString& reason, const Status& failure) {
       // The plain reason would suggest that the file was restamped under its first name. Where
       // other_refused is set, the sentence sends the user to the reason given there. Both
       // sentences have the one place %1, so the same arg at the end serves either.
       const ListFacts& same = failure.facts<ListFacts>();
       // Where the first name was not restamped, neither name was.
       return (same.other_refused
                   ? Reasons::tr("the same file as %1, earlier in the list, "
                                 "which is not restamped either (its reason "
                                 "is given there); a file is tried once per "
                                 "run")
                   : reason)
           .arg(Shown(same.other_name));
     }},
    {ListCode::kBadListLine,
     QT_TRANSLATE_NOOP("Reasons",
                       "line %1 holds a character that no file name can hold "
                       "(U+%2). Correct that line and press OK again; no file "
                       "was changed."),
     QT_TRANSLATE_NOOP("Groups", "a line that no file name can hold"),
     BadListLine},
    // What the write met, and what other programs did meanwhile.
    {WriteCode::kCardsNotRead,
     QT_TRANSLATE_NOOP("Reasons",
                       "the cards to write are not those read from the file; "
                       "nothing was written"),
     QT_TRANSLATE_NOOP("Groups", "the cards to write were not those read")},
    {WriteCode::kTimeNotSettable,
     QT_TRANSLATE_NOOP("Reasons",
                       "its modification time could not be set (%1), so it "
                       "could not be put back should the write fail; nothing "
                       "was changed"),
     QT_TRANSLATE_NOOP("Groups", "its modification time could not be set"),
     WithTimeCause},
    {WriteCode::kHeaderChanged,
     QT_TRANSLATE_NOOP("Reasons",
                       "another program changed its header since it was read"),
     QT_TRANSLATE_NOOP("Groups",
                       "another program changed its header since it was "
                       "read")},
    {WriteCode::kShrank,
     QT_TRANSLATE_NOOP("Reasons", "the file shrank after its header was read"),
     QT_TRANSLATE_NOOP("Groups", "the file shrank after its header was read")},
    {WriteCode::kTimeNotKept,
     QT_TRANSLATE_NOOP("Reasons",
                       "its modification time could not be kept while the "
                       "header was written (%1)"),
     QT_TRANSLATE_NOOP("Groups",
                       "its modification time could not be kept during the "
                       "write"),
     WithTimeCause},
    {RunCode::kNotFlushed,
     QT_TRANSLATE_NOOP("Reasons",
                       "its volume could not be flushed to disk (%1)"),
     QT_TRANSLATE_NOOP("Groups", "it could not be flushed to its storage"),
     NotFlushed},
    {WriteCode::kNotChecked,
     QT_TRANSLATE_NOOP("Reasons",
                       "its new header could not be checked (%1), so its "
                       "modification time was not moved: it may hold the new "
                       "stamp under its old time"),
     QT_TRANSLATE_NOOP("Groups", "its new header could not be checked"),
     NotChecked},
    {WriteCode::kReplaced,
     QT_TRANSLATE_NOOP("Reasons",
                       "the file at this name was replaced during the run and "
                       "was not restamped"),
     QT_TRANSLATE_NOOP("Groups",
                       "another file was put at its name during the run")},
    {WriteCode::kRemoved,
     QT_TRANSLATE_NOOP("Reasons",
                       "the file was removed or renamed during the run and "
                       "was not restamped"),
     QT_TRANSLATE_NOOP("Groups", "removed or renamed during the run")},
    {WriteCode::kRewritten,
     QT_TRANSLATE_NOOP("Reasons",
                       "another program rewrote its header during the run; "
                       "the file was left as that program left it"),
     QT_TRANSLATE_NOOP("Groups",
                       "another program rewrote its header during the run")},
    {WriteCode::kWrittenMeanwhile,
     QT_TRANSLATE_NOOP("Reasons",
                       "another program wrote to the file during the run; its "
                       "header holds the new stamp, but its modification time "
                       "is that program's"),
     QT_TRANSLATE_NOOP("Groups", "another program wrote to it during the run"),
     WrittenMeanwhile},
    {WriteCode::kTimeNotMoved,
     QT_TRANSLATE_NOOP("Reasons",
                       "restamped and on disk, but its modification time "
                       "could not be moved to now (%1)"),
     QT_TRANSLATE_NOOP("Groups",
                       "restamped, but its time could not be moved to now"),
     WithTimeCause},
    {RunCode::kTimeNotFlushed,
     QT_TRANSLATE_NOOP("Reasons",
                       "restamped and on its storage, but its new "
                       "modification time could not be flushed there (%1)"),
     QT_TRANSLATE_NOOP("Groups",
                       "restamped, but its new time could not be flushed"),
     WithCause},
    {RunCode::kVolumeNotFlushed,
     QT_TRANSLATE_NOOP("Reasons",
                       "its volume could not be flushed to disk (%1): its new "
                       "header is on disk, but its new modification time may "
                       "not be"),
     QT_TRANSLATE_NOOP("Groups",
                       "restamped, but its volume could not be flushed"),
     WithCause},
    // Other programs and other runs at work on the same file.
    {FileCode::kLockedByOther,
     QT_TRANSLATE_NOOP("Reasons",
                       "another program holds a lock on it; nothing was "
                       "changed: restamp it once that program is done with "
                       "it"),
     QT_TRANSLATE_NOOP("Groups", "locked by another program")},
    {FileCode::kLockedByRun,
     QT_TRANSLATE_NOOP("Reasons",
                       "another run of Quorbel is restamping it; nothing was "
                       "changed"),
     QT_TRANSLATE_NOOP("Groups", "restamped by another run of Quorbel")},
    {WriteCode::kTimeChanged,
     QT_TRANSLATE_NOOP("Reasons",
                       "its modification time changed during the run, after "
                       "the stamp was made from it; nothing was changed"),
     QT_TRANSLATE_NOOP("Groups",
                       "its modification time changed during the run")},
    {FileCode::kNotWritable,
     QT_TRANSLATE_NOOP("Reasons",
                       "it is marked read-only; nothing was changed: clear "
                       "its Read-only attribute (in its Properties) and "
                       "restamp it"),
     QT_TRANSLATE_NOOP("Groups", "you may not write it"), NotWritable},
    // The volume.
    {FileCode::kDesktopShare,
     QT_TRANSLATE_NOOP("Reasons",
                       "it is on a share opened through the desktop (the file "
                       "manager's gvfs), where no file can be changed in "
                       "place; nothing was changed: mount the share by the "
                       "system (cifs or NFS, as mount or /etc/fstab does) and "
                       "restamp it there"),
     QT_TRANSLATE_NOOP("Groups",
                       "on a share opened through the desktop (gvfs)")},
    {FolderCode::kVolumeNotAnswering,
     QT_TRANSLATE_NOOP("Reasons",
                       "its volume does not answer (a share that has stopped "
                       "answering, or a card or disk that hangs); the window "
                       "stays on the folder shown"),
     QT_TRANSLATE_NOOP("Groups", "its volume does not answer")},
};
// A code added to one of these enumerations needs a row above. A whole new enumeration must also
// be added to this list, or its codes would not be checked and would quietly get the wordless
// first row.
static_assert(OneRowEachCode<BaseCode, platform::FileCode, HeaderCode,
                             WriteCode, ListCode, RunCode, FolderCode>(kWords),
              "each code needs its words, once");

// The reference stays good for the program's life, since it points into the constant table. A
// plain walk from the top is enough for a table of this size.
const CodeWords& WordsOf(Code code) {
  for (const CodeWords& words : kWords) {
    if (words.code == code) return words;
  }
  // Depends on kOk staying the first row. With another row there, an unknown code would be
  // explained with that row's words; as it is, Reason has no sentence for it and GroupLabel falls
  // back on the cause.
  return kWords[0];  // a code of no family above: words of none
}

// What a file holds after a write that failed.
QString LeftText(const LeftFacts& facts) {
  // Gives a clause without capital or full stop, because Reason joins it to the sentence before it
  // with a semicolon.
  switch (facts.left) {
    // Reason tests for this value before it calls, so that no semicolon is left with nothing
    // behind it.
    case Left::kUntold:
      return {};
    case Left::kNothingWritten:
      return Reasons::tr("nothing was written");
    case Left::kNothingChanged:
      return Reasons::tr("nothing was changed");
    case Left::kWrittenBack:
      return Reasons::tr("the header was written back as it was");
    // Here left_cause is the failure of the flush, not the failure that stopped the write; that
    // one is already told in the sentence in front.
    case Left::kWrittenBackUnflushed:
      return Reasons::tr(
                 "the header was written back as it was, but that could not "
                 "be flushed to disk (%1)")
          .arg(CauseText(facts.left_cause));
    // Two ways lead here. With an error in left_cause its words are given; with kOk no call
    // failed, but the header read back was not the old one, and CauseText would have no error to
    // name.
    case Left::kPartlyRewritten:
      return Reasons::tr(
                 "the header could not be written back and may be partly "
                 "rewritten (%1)")
          .arg(facts.left_cause.code == BaseCode::kOk
                   ? Reasons::tr("it reads back changed")
                   : CauseText(facts.left_cause));
    // Not the same as partly rewritten: here the header could not be read, so neither outcome is
    // claimed.
    case Left::kUnknown:
      return Reasons::tr(
                 "whether the header is as it was is unknown: it could not be "
                 "read again (%1)")
          .arg(CauseText(facts.left_cause));
  }
  return {};
}

}  // namespace

// For text that comes as bytes, such as file names, keywords, card values, owners and modes. It
// goes through ToListText and not through fromStdString, which reads UTF-8 and puts replacement
// characters where the bytes are not valid UTF-8.
QString Shown(const std::string& bytes) {
  return QString::fromStdU16String(ToListText(bytes));
}

// Builds the sentence in a fixed order: the words of the code, then the state of the header, then
// the state of the file's time. The last two are joined on for any code, so a row need not allow
// for them.
QString Reason(const Status& failure) {
  const CodeWords& words = WordsOf(failure.code());
  // Looked up under the same context and English text as marked in the table. A row without a
  // reason gives an empty string for its function to replace.
  const QString said = words.reason != nullptr ? QCoreApplication::translate(
                                                     "Reasons", words.reason)
                                               : QString();
  QString reason = words.say != nullptr ? words.say(said, failure) : said;
  // Asked of each failure whatever its code, so this relies on a failure that was given no such
  // facts answering with kUntold and a time_not_back of kOk.
  const LeftFacts& left = failure.facts<LeftFacts>();
  if (left.left != Left::kUntold) {
    // For a changed header with kNothingChanged this gives "another program changed its header
    // since it was read; nothing was changed". Rows whose own reason already ends so should not
    // come with that fact too, or it is said twice.
    reason = Reasons::tr("%1; %2").arg(reason, LeftText(left));
  }
  // Independent of the header: it may have been written back as it was while the old time could
  // not be restored, and then both clauses appear.
  if (left.time_not_back.code != BaseCode::kOk) {
    // This too is a failure to set a time, hence TimeCauseText: a refusal ends "(Operation not
    // permitted: only the file's owner may set its time)".
    reason = Reasons::tr("%1; its modification time could not be put back (%2)")
                 .arg(reason, TimeCauseText(left.time_not_back));
  }
  return reason;
}

QString Message(const Status& failure) {
  // A failure that belongs to no single file has no name to lead with, and the sentence would
  // otherwise begin with a bare colon.
  if (failure.subject().empty()) return Reason(failure);
  // Name and reason go in together. A file called "m51%2.fit" keeps its name; with one arg after
  // the other, the reason would be set into the middle of it.
  return Reasons::tr("%1: %2").arg(Shown(failure.subject()), Reason(failure));
}

// The label must come out the same for files refused alike, so it leaves out what differs from
// file to file; Reason is the place for those details.
QString GroupLabel(const Status& failure) {
  // Success belongs to no group. Without this line the missing group of the kOk row would lead on
  // to CauseText.
  if (failure.ok()) return {};
  const CodeWords& words = WordsOf(failure.code());
  // This is the case of kSystem: the files are told apart by the words of the error, so those with
  // "Permission denied" and those with "No space left on device" get different labels.
  if (words.group == nullptr) return CauseText(failure.cause());
  // A header that writes the cards this tool reads in a way it does not
  // read: its files are alike whichever card each one lacks.
  switch (failure.facts<HeaderFacts>().hint) {
    // The hint goes before the code's own group: a file refused for lack of TIME-OBS is labelled
    // by its joined date and time, and no longer as "no TIME-OBS card".
    case Hint::kDateAndTime:
      return Groups::tr("the date and the time in one DATE-OBS value");
    case Hint::kUnderscores:
      return Groups::tr("DATE_OBS or TIME_OBS, with underscores");
    case Hint::kNotFits:
      return Groups::tr("not a FITS file (no SIMPLE card)");
    // The other hints change only the full reason. A gzip file that lacks both cards is still
    // labelled "no DATE-OBS or TIME-OBS card", while its reason tells of the compression.
    default:
      break;
  }
  return QCoreApplication::translate("Groups", words.group);
}

}  // namespace quorbel
