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
  kRead,
  kWrite,
  kSetTime,
  kFlush,
  kFlushVolume,
  kClose,
  kDirect  // any error: direct I/O refused, as a volume without it refuses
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
