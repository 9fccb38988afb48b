#pragma once

// The outcome of an operation: ok, or a failure that carries its reason in
// words a user can act on ("Permission denied") and, where it concerns one,
// the file or folder it concerns. Every operation of Quorbel that can fail
// returns one; nothing throws, and the caller decides what a failure means
// (most often: name the file in the run's report and go on with the next).

#include <string>
#include <utility>

namespace quorbel {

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
  static Status Failure(std::string reason) {
    return Status({}, std::move(reason));
  }
  // A failure of one file or folder.
  static Status Failure(Subject subject, std::string reason) {
    return Status(std::move(subject.name), std::move(reason));
  }

  bool ok() const { return reason_.empty(); }
  const std::string& reason() const { return reason_; }
  // "name: reason", or the reason alone when no file or folder is named.
  std::string message() const {
    return name_.empty() ? reason_ : name_ + ": " + reason_;
  }

 private:
  Status() = default;
  Status(std::string name, std::string reason)
      : name_(std::move(name)),
        reason_(reason.empty() ? "unknown failure" : std::move(reason)) {}

  std::string name_;
  std::string reason_;
};

}  // namespace quorbel
