#pragma once

// The files of one folder that a test sets up, hands to a run and reads
// back, on either file system a run can be handed: the machine's (a
// temporary folder) or one in memory. A test written once over them shows
// that what it checks holds on the machine and needs nothing of it beyond
// the platform's interface. The machine beside the files is in Japan's
// zone (UTC+9 all year, named "JST") either way, so that the stamps are
// the same.

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "platform/file_system.h"
#include "platform/system.h"

namespace quorbel::testing {

class FilesUnderTest {
 public:
  virtual ~FilesUnderTest() = default;

  virtual platform::FileSystem& files() = 0;
  virtual const platform::System& system() const = 0;
  // The folder held open, for a run over its files.
  virtual const platform::Folder& folder() const = 0;

  // Writes `bytes` as the file `name` of the folder, with the modification
  // time `time`.
  virtual void Put(const std::string& name, const std::string& bytes,
                   const platform::FileTime& time) = 0;
  // The file's bytes and modification time now.
  virtual std::string Bytes(const std::string& name) const = 0;
  virtual platform::FileTime Time(const std::string& name) const = 0;
};

// Where a test's files are made: a name for the test's own, and the maker.
struct FilesMaker {
  std::string name;
  std::function<std::unique_ptr<FilesUnderTest>()> make;
};

// As test listings show it.
inline void PrintTo(const FilesMaker& maker, std::ostream* out) {
  *out << maker.name;
}

// In a temporary folder on the machine.
std::unique_ptr<FilesUnderTest> FilesOnTheMachine();
// In memory, with cache pages of `cache_page` bytes.
std::unique_ptr<FilesUnderTest> FilesInMemory(
    std::size_t cache_page = 4096, const platform::VolumeKind& volume = {});

// Both, for a test run over each.
const std::vector<FilesMaker>& EveryFileSystem();

// Japan's zone as a test's machines keep it.
inline constexpr std::chrono::hours kJapanOffset{9};

}  // namespace quorbel::testing
