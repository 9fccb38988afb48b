#pragma once

// The outcome of an operation: ok, or a failure that says what happened (a
// code), the file or folder it concerns, and the facts a message about it
// needs (the system's error number, a record, a keyword, sizes). Words are
// made from these where the failure is shown, in the user's language
// (texts/). Every operation of Quorbel that can fail returns one; nothing
// throws, and the caller decides what a failure means (most often: name the
// file in the run's report and go on with the next).

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

namespace quorbel {

// What happened, one code for each kind of failure a user may be told of, so
// that a report can count the files that failed alike, whatever the record
// or the file each one concerns.
enum class Code {
  kOk,
  // The system refused an operation; the error number is among the facts.
  kSystem,
  kNameHoldsNul,
  kNotRegularFile,
  kEndedEarly,
  // What a header holds.
  kNoHeader,  // shorter than one record
  kNoEndCard,
  kOutsideTheYears,
  kAlreadyRestamped,
  kAlreadyStampedSo,  // with the stamp its time gives: nothing to do
  kOtherUtCard,
  kContinuedCard,
  kNoTimeObs,
  kNoDateObs,
  kNeitherCard,
  kCutShortMoved,  // a cut-short restamp whose stamp the time no longer gives
  kPartOfStamp,
  // The list.
  kNotFitsName,
  kBlankAfterEnding,
  kSameFile,
  kBadListLine,
  // The write, and what other programs did meanwhile.
  kCardsNotRead,
  kTimeNotSettable,
  kHeaderChanged,
  kShrank,
  kTimeNotKept,
  kNotFlushed,
  kNotChecked,
  kReplaced,
  kRemoved,
  kRewritten,
  kWrittenMeanwhile,
  kTimeNotMoved,
  kTimeNotFlushed,
  kVolumeNotFlushed,
  // Other programs and other runs at work on the same file.
  kLockedByOther,  // another program holds a lock on it
  kLockedByRun,    // another run of this tool is restamping it
  kTimeChanged,    // its time changed after it was opened
  // The volume.
  kDesktopShare,  // a share opened through the desktop (gvfs): no file of
                  // it can be changed in place
};

// A short fixed name of each code, for logs and programs that read them
// ("no-time-obs"); never shown to a user as a reason.
std::string_view CodeName(Code code);

// What failed underneath a failure: the system's refusal with its error
// number, or the file's end met where bytes were wanted.
struct Cause {
  Code code = Code::kOk;  // kSystem or kEndedEarly; kOk where nothing did
  int error = 0;          // the error number of kSystem
  // Met on a volume kept by a server or a FUSE daemon, where an error such
  // as EIO or EAGAIN may be a share that has stopped answering.
  bool served = false;
  bool operator==(const Cause&) const = default;
};

// What a name that is no regular file names.
enum class FileKind { kOther, kFolder, kFifo, kDevice, kSocket };

// What a header holds that tells why it takes no whole stamp.
enum class Held {
  kNothingMore,
  kAllZeros,     // the header is zero bytes: the file may not be written yet
  kGzip,         // a compressed file under a FITS name
  kOtherCase,    // `keyword` is one the tool takes, in other letter case
  kUnderscores,  // `keyword` (and `second_keyword`) with "_" for "-"
  kDateAndTime,  // the DATE-OBS card at `record` holds the date and the time
                 // together, `value`
};

// What a file holds after a write that failed, as a re-read found it.
enum class Left {
  kUntold,
  kNothingWritten,        // refused before any record was written
  kNothingChanged,        // its records were found as they were
  kWrittenBack,           // its old records were written back
  kWrittenBackUnflushed,  // ... but that could not be flushed (`left_cause`)
  kPartlyRewritten,  // they could not be written back (`left_cause`, or kOk:
                     // they read back changed)
  kUnknown,          // they could not be read again (`left_cause`)
};

// The facts a message needs. Each code uses the few it names; the others
// keep their defaults (every member has one, so that a failure names only
// the facts it has: {.record = 7}).
struct Facts {
  Cause cause{};  // kSystem's own error, or what failed under the failure
  // A header record (counted from 1) and a keyword and value it holds.
  std::size_t record = 0;
  std::string keyword{};
  std::string second_keyword{};
  std::string value{};
  // Where the header ended: at its end card (`ended`, with the card's record
  // and its keyword where that is not just END), or after `records` records
  // with no end card.
  bool ended = false;
  std::size_t end_record = 0;
  std::string end_keyword{};
  std::size_t records = 0;
  Held held = Held::kNothingMore;
  FileKind kind = FileKind::kOther;
  std::string other_name{};  // the name that reached the same file first
  // A file another program wrote: its size before and after, where it
  // changed.
  std::int64_t size_before = 0;
  std::int64_t size_after = 0;
  bool served = false;  // the file itself was flushed, not its volume
  // A line of the list (counted from 1) and the character it cannot hold.
  std::size_t line = 0;
  char32_t character = 0;
  // After a failed write: what the file holds, and why that could not be
  // better told or done; why its old time could not be put back, if so.
  Left left = Left::kUntold;
  Cause left_cause{};
  Cause time_not_back{};
};

// What a failure concerns: a file or folder, as the user gave or saw it. A
// type of its own, so that a name and a reason cannot change places.
struct Subject {
  explicit Subject(std::string name) : name(std::move(name)) {}
  std::string name;
};

class Status {
 public:
  static Status Ok() { return Status(); }
  // A failure that concerns no file or folder in particular.
  static Status Failure(Code code, Facts facts = {}) {
    return Status(code, {}, std::move(facts));
  }
  // A failure of one file or folder.
  static Status Failure(Subject subject, Code code, Facts facts = {}) {
    return Status(code, std::move(subject.name), std::move(facts));
  }
  // The system's refusal with `error_number`, met on a volume kept by a
  // server or a daemon where `served`.
  static Status SystemFailure(Subject subject, int error_number,
                              bool served = false) {
    Facts facts;
    facts.cause = {Code::kSystem, error_number, served};
    return Status(Code::kSystem, std::move(subject.name), std::move(facts));
  }

  bool ok() const { return code_ == Code::kOk; }
  Code code() const { return code_; }
  // The file or folder it concerns, or empty.
  const std::string& subject() const { return subject_; }
  const Facts& facts() const { return facts_ ? *facts_ : kNoFacts; }
  // As a cause of another failure: the system's error, or the file's end.
  Cause AsCause() const {
    return code_ == Code::kSystem ? facts().cause : Cause{code_, 0};
  }

  // The same failure, of `subject`.
  Status Of(Subject subject) const {
    return Status(code_, std::move(subject.name), facts_);
  }
  // The same failure with its facts changed by `change` (what it led to
  // added, say).
  template <typename Change>
  Status With(Change change) const {
    Facts facts = this->facts();
    change(facts);
    return Status(code_, subject_, std::move(facts));
  }

 private:
  static inline const Facts kNoFacts{};

  Status() = default;
  Status(Code code, std::string subject, Facts facts)
      : Status(code, std::move(subject),
               std::make_shared<const Facts>(std::move(facts))) {}
  Status(Code code, std::string subject, std::shared_ptr<const Facts> facts)
      : code_(code), subject_(std::move(subject)), facts_(std::move(facts)) {}

  Code code_ = Code::kOk;
  std::string subject_;
  // Shared, never changed: a failure is copied as it is handed on.
  std::shared_ptr<const Facts> facts_;
};

}  // namespace quorbel
