/*
 * Forks a child that takes one lock and keeps it until told to go, with two pipes between the
 * processes. The child writes 1 or 0 to `ready`, for which the constructor waits, then blocks
 * reading `go`; the destructor closes its end, which ends that read, and reaps the child.
 */
#include "testing/lock_holder.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <memory>

#include "platform/file_system.h"
#include "testing/temp_folder.h"

namespace quorbel::testing {
namespace {

// In the child: takes the lock, says so, and waits to be let go.
bool Hold(const std::string& path, LockHolder::Kind kind, int ready, int go) {
  std::unique_ptr<platform::File> run;  // held open while the lock is
  const int fd = ::open(path.c_str(), O_RDWR);
  // Zeroed, so that start and length 0 cover the whole file and l_pid is 0, as F_OFD_SETLK
  // demands.
  struct flock whole {};
  whole.l_type = F_WRLCK;
  whole.l_whence = SEEK_SET;
  bool taken = false;
  switch (kind) {
    case LockHolder::Kind::kFlock:
      taken = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
      break;
    case LockHolder::Kind::kPosix:
      taken = ::fcntl(fd, F_SETLK, &whole) == 0;
      break;
    case LockHolder::Kind::kOpenFile:
      taken = ::fcntl(fd, F_OFD_SETLK, &whole) == 0;
      break;
    case LockHolder::Kind::kOtherRun: {
      Status held = Status::Ok();
      taken =
          MachineFiles().OpenForUpdate(RootFolder(), path, run, held).ok() &&
          held.ok();
      break;
    }
  }
  const char byte = taken ? 1 : 0;
  if (::write(ready, &byte, 1) != 1 || !taken) return false;
  char wait = 0;
  // Told to go, or the other end closed: either ends the hold.
  [[maybe_unused]] const ssize_t told = ::read(go, &wait, 1);
  return true;
}

}  // namespace

LockHolder::LockHolder(const std::string& path, Kind kind) {
  int ready[2];
  int go[2];
  EXPECT_EQ(::pipe(ready), 0);
  EXPECT_EQ(::pipe(go), 0);
  child_ = ::fork();
  // The child must close its copy of the write end of `go`, or its own read would never see the
  // end.
  if (child_ == 0) {
    ::close(ready[0]);
    ::close(go[1]);
    ::_exit(Hold(path, kind, ready[1], go[0]) ? 0 : 1);
  }
  ::close(ready[1]);
  ::close(go[0]);
  go_ = go[1];
  char byte = 0;
  taken_ = ::read(ready[0], &byte, 1) == 1 && byte == 1;
  ::close(ready[0]);
}

LockHolder::~LockHolder() {
  ::close(go_);
  int status = 0;
  ::waitpid(child_, &status, 0);
}

}  // namespace quorbel::testing
