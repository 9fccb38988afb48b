#pragma once

// The outcome of an operation: ok, or a failure that says what happened (a
// code), the file or folder it concerns, what failed underneath (the
// system's error number, or the file's end), and the facts a message about
// it needs. Each layer defines the facts of the codes it raises beside them
// (the header's records and keywords in header/, the list's lines in
// filelist/); a failure carries at most one set of each kind. Words are made
// from these where the failure is shown, in the user's language (texts/).
// Every operation of Quorbel that can fail returns one; nothing throws, and
// the caller decides what a failure means (most often: name the file in the
// run's report and go on with the next).

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quorbel {

// What happened, one code for each kind of failure a user may be told of, so
// that a report can count the files that failed alike, whatever the record
// or the file each one concerns.
enum class Code {
  kOk,
  // The system refused an operation; the error number is the cause's.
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
  kDesktopShare,        // a share opened through the desktop (gvfs): no file of
                        // it can be changed in place
  kVolumeNotAnswering,  // its volume did not answer in time
  // Not a code: how many there are. A table with a row for each code (its
  // name here, its words in texts/) holds this many rows, or does not
  // compile.
  kCount,
};

inline constexpr std::size_t kCodes = static_cast<std::size_t>(Code::kCount);

// True when a table has one row for each code, in the codes' order (row i
// of code i), so that it is read by a code's number: for a static_assert
// under each such table.
template <typename Row, std::size_t kRows>
constexpr bool OneRowEachCode(const Row (&rows)[kRows]) {
  if (kRows != kCodes) return false;
  for (std::size_t i = 0; i < kRows; ++i) {
    if (rows[i].code != static_cast<Code>(i)) return false;
  }
  return true;
}

// A short fixed name of each code, for logs and programs that read them
// ("no-time-obs"); never shown to a user as a reason.
std::string_view CodeName(Code code);

// What the system refused with, in the few kinds that every platform maps
// its own errors into; the system's own words for it come along.
enum class SystemError {
  kOther,
  kNotFound,      // no such file or folder
  kAccessDenied,  // its rights do not let this user
  kNotPermitted,  // only the file's owner may (set its time, say)
  kReadOnlyVolume,
  kNoSpace,            // the volume is full, or the user's quota
  kLocked,             // a lock of another program's stands in the way
  kInUse,              // another program has it open in a way that excludes
  kTryAgain,           // refused for now, to be asked again later
  kShareNotAnswering,  // the network or the server of a share is gone
  kIoError,            // the storage failed to read or write
  kNameNotAllowed,     // the volume cannot hold such a name
};

// What failed underneath a failure: the system's refusal, or the file's end
// met where bytes were wanted.
struct Cause {
  Code code = Code::kOk;  // kSystem or kEndedEarly; kOk where nothing did
  // The refusal of kSystem: its kind, and the system's own words for it
  // ("Stale file handle"), in English where the system has them.
  SystemError error = SystemError::kOther;
  std::string words;
  // Met on a volume kept by a server or a FUSE daemon, where an I/O error,
  // or a refusal for now, may be a share that has stopped answering.
  bool served = false;
  bool operator==(const Cause&) const = default;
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
  // A failure that concerns no file or folder in particular, with what
  // failed under it (a Cause) and the facts of its kind (HeaderFacts{...}),
  // each where it has them.
  template <typename... Facts>
  static Status Failure(Code code, Facts... facts) {
    return Failure(Subject(std::string()), code, std::move(facts)...);
  }
  // A failure of one file or folder.
  template <typename... Facts>
  static Status Failure(Subject subject, Code code, Facts... facts) {
    Status status(code, std::move(subject.name));
    (status.Put(std::move(facts)), ...);
    return status;
  }
  // The system's refusal, as the platform tells it (`cause`, whose code
  // is kSystem).
  static Status SystemFailure(Subject subject, Cause cause) {
    cause.code = Code::kSystem;
    return Failure(std::move(subject), Code::kSystem, std::move(cause));
  }

  bool ok() const { return code_ == Code::kOk; }
  Code code() const { return code_; }
  // The file or folder it concerns, or empty.
  const std::string& subject() const { return subject_; }
  // What failed underneath, or nothing (kOk).
  const Cause& cause() const { return details_ ? details_->cause : kNoCause; }
  // The facts of kind `Facts` it holds, or their defaults where it holds
  // none.
  template <typename Facts>
  const Facts& facts() const {
    static const Facts kNone{};
    if (!details_) return kNone;
    for (const Kind& kind : details_->kinds) {
      if (kind.key == &kKey<Facts>) {
        return *static_cast<const Facts*>(kind.facts.get());
      }
    }
    return kNone;
  }
  // As a cause of another failure: the system's error, or the file's end.
  Cause AsCause() const {
    if (code_ == Code::kSystem) return cause();
    Cause ended;
    ended.code = code_;
    return ended;
  }

  // The same failure, of `subject`.
  Status Of(Subject subject) const {
    Status status = *this;
    status.subject_ = std::move(subject.name);
    return status;
  }
  // The same failure with `facts` in place of those of their kind (what it
  // led to, say), or with another cause.
  template <typename Facts>
  Status With(Facts facts) const {
    Status status = *this;
    status.details_ =
        std::make_shared<Details>(details_ ? *details_ : Details{});
    status.Put(std::move(facts));
    return status;
  }

 private:
  // One address for each kind of facts, to find them by.
  template <typename Facts>
  static constexpr char kKey = 0;
  struct Kind {
    const void* key;
    std::shared_ptr<const void> facts;
  };
  struct Details {
    Cause cause;
    std::vector<Kind> kinds;
  };
  static inline const Cause kNoCause{};

  Status() = default;
  Status(Code code, std::string subject)
      : code_(code),
        subject_(std::move(subject)),
        details_(std::make_shared<Details>()) {}

  // Only while the status is being made, before it is shared.
  void Put(Cause cause) { details_->cause = std::move(cause); }
  template <typename Facts>
  void Put(Facts facts) {
    auto held = std::make_shared<const Facts>(std::move(facts));
    for (Kind& kind : details_->kinds) {
      if (kind.key == &kKey<Facts>) {
        kind.facts = std::move(held);
        return;
      }
    }
    details_->kinds.push_back({&kKey<Facts>, std::move(held)});
  }

  Code code_ = Code::kOk;
  std::string subject_;
  // Shared, and never changed once made (With makes new ones): a failure is
  // copied as it is handed on.
  std::shared_ptr<Details> details_;
};

}  // namespace quorbel
