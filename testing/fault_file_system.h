#pragma once

// A file system for tests that makes a chosen file operation fail the way a
// real fault would (EIO half-way through a write, say), where no such fault
// can be made on the test machine. It wraps another file system (the
// machine's own unless told): every operation it does not strike goes
// through to that one.

#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_system.h"
#include "testing/temp_folder.h"

namespace quorbel::testing {

enum class Operation {
  kOpen,
  kSize,
  kRead,       // a read of the header as it is
  kReadAgain,  // a read of records from their storage, to check them: before
               // a write (the direct read of a cold file's block included),
               // after the flush, and while a write is put back
  kWrite,
  kSetTime,   // the time set to a given one, or found out whether it can be
  kMoveTime,  // the time moved to now, once the new header is on disk
  kFlush,
  kFlushVolume,
  kClose,
  kDirect,       // any error: direct I/O refused, as a volume without it
                 // refuses
  kCheckLocks,   // a plan's look at the locks on a file
  kLookAtLocks,  // a plan's look at the system's table of locks, for all
                 // its files
  kList,         // a listing of a folder
  kOpenFolder,   // a folder opened, to list it or to hold it for a run
};

struct Fault {
  int error = 0;               // the errno to fail with; 0 lets the call go on
  std::size_t bytes_done = 0;  // reads and writes: bytes moved before failing
  // Done before the call goes on, once the hook lets other calls be heard:
  // a wait of this call for one another thread of the run makes.
  std::function<void()> first = {};
};

// Called before each operation on a file with the file's name as opened (a
// folder's path for kList and kOpenFolder), one call at a time. A hook may
// block, as a volume that has stopped answering does; a call that waits
// for another call waits in its fault's `first`.
using FaultHook = std::function<Fault(Operation, const std::string& path)>;

// Wraps the file system `wrapped` (this machine's unless told), which
// outlives it, and strikes where the hook says before each operation.
class FaultyFileSystem final : public platform::FileSystem {
 public:
  explicit FaultyFileSystem(FaultHook hook = {},
                            platform::FileSystem& wrapped = MachineFiles())
      : wrapped_(wrapped), hook_(std::move(hook)) {}

  // Strikes with `hook` from now on; an empty hook strikes nothing. A test
  // may change it while a run goes on, from the run's thread.
  void SetHook(FaultHook hook);
  // What the hook wants of `operation` on `path`.
  Fault Consult(Operation operation, const std::string& path) const;

  Status OpenFolder(const std::string& path,
                    std::unique_ptr<platform::Folder>& folder) override;
  Status OpenForReading(const platform::Folder& folder, const std::string& name,
                        std::unique_ptr<platform::File>& file) override;
  Status OpenForUpdate(const platform::Folder& folder, const std::string& name,
                       std::unique_ptr<platform::File>& file,
                       Status& held) override;
  Status ListRegularFiles(const platform::Folder& folder,
                          const std::function<bool(std::string_view)>& wanted,
                          std::vector<std::string>& names) override;
  Status ListSubfolders(const platform::Folder& folder,
                        std::vector<std::string>& names) override;
  std::unique_ptr<platform::LocksSeen> LookAtLocks() override;

 private:
  // Opens for update where `held` is given (the hold's outcome), else for
  // reading.
  Status Open(const platform::Folder& folder, const std::string& name,
              Status* held, std::unique_ptr<platform::File>& file);
  Status Listed(const platform::Folder& folder) const;

  platform::FileSystem& wrapped_;
  mutable std::mutex mutex_;
  FaultHook hook_;
  mutable std::mutex consulting_;  // held while the hook is asked
};

}  // namespace quorbel::testing
