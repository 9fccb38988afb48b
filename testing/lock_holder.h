#pragma once

// A child process that holds a lock of one kind on a file until the object
// is destroyed, as another program (or another run of this tool) would.

#include <sys/types.h>

#include <string>

namespace quorbel::testing {

class LockHolder {
 public:
  enum class Kind { kFlock, kPosix, kOpenFile, kOtherRun };

  // Returns once the lock is taken; `taken()` says whether it could be.
  LockHolder(const std::string& path, Kind kind);
  ~LockHolder();
  LockHolder(const LockHolder&) = delete;
  LockHolder& operator=(const LockHolder&) = delete;

  bool taken() const { return taken_; }

 private:
  pid_t child_ = -1;
  int go_ = -1;  // closed to let the lock go
  bool taken_ = false;
};

}  // namespace quorbel::testing
