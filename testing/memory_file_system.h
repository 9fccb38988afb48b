#pragma once

// A file system and a machine held in memory, for tests: folders of files,
// each its bytes, its modification time and its identity, and a clock and
// a time zone of a fixed offset. They stand where the machine's would, and
// a run handed them restamps as it does on a disk; they ask nothing of the
// machine, so the header and list code and the run are seen to need no
// more of a platform than its interface. What they keep is what a run
// relies on: a file's time set exactly and moved by every write, a name
// that leads to the file it names now, one run's hold on a file at a time.
// There is no cache and no storage apart from memory, so every flush has
// nothing to do.

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>

#include "platform/file_system.h"
#include "platform/system.h"

namespace quorbel::testing {

// The file system, with what a test does to its files beside a run.
class MemoryFileSystem : public platform::FileSystem {
 public:
  // Puts the file `path` (absolute) with `bytes` and the modification time
  // `time`, and every folder above it; a file already there keeps its
  // identity, as a file rewritten in place does.
  virtual void Put(const std::string& path, std::string bytes,
                   const platform::FileTime& time) = 0;
  // Makes the folder `path` (absolute), and every folder above it.
  virtual void MakeFolder(const std::string& path) = 0;
  // Gives the file `path` a second name, `link`: one file, two names.
  virtual void Link(const std::string& path, const std::string& link) = 0;
  // The bytes and the modification time of the file `path`; empty, and
  // the epoch, where there is none.
  virtual std::string Bytes(const std::string& path) const = 0;
  virtual platform::FileTime Time(const std::string& path) const = 0;
  // The moment a write, or a move of a time to now, gives a file: from the
  // start of 2026 until set.
  virtual void SetNow(const platform::FileTime& now) = 0;
};

// Files whose cache pages are `cache_page` bytes, on a volume of `volume`.
std::unique_ptr<MemoryFileSystem> NewMemoryFileSystem(
    std::size_t cache_page = 4096, const platform::VolumeKind& volume = {});

// A machine whose clock stands at `now`, whose zone is `offset` from UTC
// all year and is named `zone_name`, which lets a process hold open as
// many files as it wants, and whose only volume is "/".
std::unique_ptr<platform::System> NewMemorySystem(std::chrono::sys_seconds now,
                                                  std::chrono::seconds offset,
                                                  std::string zone_name);

}  // namespace quorbel::testing
