#pragma once

// A temporary folder for tests that work on real files, removed with
// everything in it when the test ends.

#include <ctime>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/file_system.h"

namespace quorbel::testing {

class TempFolder {
 public:
  // In the system's temporary folder, or in `parent` where one is given (a
  // volume the test mounted, say).
  explicit TempFolder(const std::string& parent = {});
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::string& path() const { return path_; }
  // The folder held open, for a run over its files.
  const platform::Folder& opened() const { return *opened_; }
  std::string Path(const std::string& name) const {
#ifdef _WIN32
    return path_ + "\\" + name;
#else
    return path_ + "/" + name;
#endif
  }

  // Writes `bytes` to the file `name` in the folder; returns its full path.
  std::string Write(const std::string& name, const std::string& bytes) const;

 private:
  std::string path_;
  std::unique_ptr<platform::Folder> opened_;
};

std::string ReadBytes(const std::string& path);

// The standard library's path of a name in UTF-8 (on Linux, in bytes).
std::filesystem::path FileSystemPath(const std::string& path);

// The machine's own file system, for a test that strikes nothing.
platform::FileSystem& MachineFiles();

// The root folder, held open, to open a file in by its absolute path.
const platform::Folder& RootFolder();

// Sets a file's modification time from local wall-clock fields.
void SetModifiedLocal(const std::string& path, int year, int month, int day,
                      int hour, int minute, int second);
// Puts the file on its disk and drops it from the page cache, as a card
// just put in holds it: cold.
void DropFromCache(const std::string& path);
// True when a run writes the file at `path`, once dropped from the cache,
// directly to its device: its volume offers direct I/O (not tmpfs, btrfs or
// FUSE) and the file is out of the cache after DropFromCache. The file is
// left dropped from the cache.
bool WrittenDirectlyWhenCold(const std::string& path);

// The file's modification time in whole seconds.
std::time_t ModifiedSeconds(const std::string& path);

// Makes `folder` the process's working folder while it lives, then goes
// back to the working folder before it: for what starts from the working
// folder.
class InFolder {
 public:
  explicit InFolder(const std::string& folder);
  ~InFolder();
  InFolder(const InFolder&) = delete;
  InFolder& operator=(const InFolder&) = delete;

 private:
  std::string previous_;
};

}  // namespace quorbel::testing
