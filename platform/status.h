#pragma once

// The outcome of an operation: ok, or a failure that carries what happened
// (a code, and for a failure of the system its error number), its reason in
// words a user can act on ("Permission denied") and, where it concerns one,
// the file or folder it concerns. Every operation of Quorbel that can fail
// returns one; nothing throws, and the caller decides what a failure means
// (most often: name the file in the run's report and go on with the next).

#include <string>
#include <utility>

namespace quorbel {

// What happened, one code for each kind of failure a user may be told of, so
// that a report can count the files that failed alike, whatever the record
// or the file each one concerns.
enum class Code {
  kOk,
  // The system refused an operation; error() holds its error number.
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
  static Status Failure(Code code, std::string reason) {
    return Status(code, 0, {}, std::move(reason));
  }
  // A failure of one file or folder.
  static Status Failure(Subject subject, Code code, std::string reason) {
    return Status(code, 0, std::move(subject.name), std::move(reason));
  }
  // The system's refusal with `error_number`, told as `reason`.
  static Status SystemFailure(Subject subject, int error_number,
                              std::string reason) {
    return Status(Code::kSystem, error_number, std::move(subject.name),
                  std::move(reason));
  }

  bool ok() const { return code_ == Code::kOk; }
  Code code() const { return code_; }
  // The system's error number of a kSystem failure, else 0.
  int error() const { return error_; }
  const std::string& reason() const { return reason_; }
  // The file or folder it concerns, or empty.
  const std::string& subject() const { return name_; }
  // "name: reason", or the reason alone when no file or folder is named.
  std::string message() const {
    return name_.empty() ? reason_ : name_ + ": " + reason_;
  }

  // The same failure, of `subject`.
  Status Of(Subject subject) const {
    return Status(code_, error_, std::move(subject.name), reason_);
  }
  // The same failure, told as `reason` (what it led to added, say).
  Status Told(std::string reason) const {
    return Status(code_, error_, name_, std::move(reason));
  }

 private:
  Status() = default;
  Status(Code code, int error_number, std::string name, std::string reason)
      : code_(code),
        error_(error_number),
        name_(std::move(name)),
        reason_(reason.empty() ? "unknown failure" : std::move(reason)) {}

  Code code_ = Code::kOk;
  int error_ = 0;
  std::string name_;
  std::string reason_;
};

}  // namespace quorbel
