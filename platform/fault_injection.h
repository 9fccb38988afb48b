#pragma once

// A seam for tests: makes a chosen file operation fail the way a real fault
// would (EIO half-way through a write, say), where no such fault can be made
// on the test machine. Nothing installs a hook outside tests.

#include <cstddef>
#include <functional>
#include <string>

namespace quorbel::platform {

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
  kDirect,     // any error: direct I/O refused, as a volume without it refuses
  kCheckLocks,  // a plan's look at the locks on a file
  kList,        // a listing of a folder, before its first entry is read
};

struct Fault {
  int error = 0;               // the errno to fail with; 0 lets the call go on
  std::size_t bytes_done = 0;  // reads and writes: bytes moved before failing
};

// Called before each operation on a file with the file's name as opened.
using FaultHook = std::function<Fault(Operation, const std::string& path)>;

// Installs `hook`; an empty hook removes it.
void SetFaultHook(FaultHook hook);

}  // namespace quorbel::platform
