/*
 * Gives a test one folder of files behind one interface, kept either in a temporary folder on the
 * machine or in memory. Both classes turn the test's short file name into a full path, put the
 * bytes and time there and read them back by the same path. The run under test gets the file
 * system, system and open folder that belong together. Each call of a maker builds a new set of
 * files, so tests share none.
 */
#include "testing/files_under_test.h"

#include <gtest/gtest.h>

#include <vector>

#include "testing/file_times.h"
#include "testing/memory_file_system.h"
#include "testing/temp_folder.h"
#include "testing/time_zone.h"

namespace quorbel::testing {
namespace {

struct timespec AsTimespec(const platform::FileTime& time) {
  return {time.seconds.time_since_epoch().count(), time.nanoseconds};
}

class OnTheMachine final : public FilesUnderTest {
 public:
  platform::FileSystem& files() override { return MachineFiles(); }
  const platform::System& system() const override { return system_; }
  const platform::Folder& folder() const override { return folder_.opened(); }
  void Put(const std::string& name, const std::string& bytes,
           const platform::FileTime& time) override {
    // The bytes are written first, while the argument is evaluated; a write after the time was set
    // would move it again.
    SetModifiedTime(folder_.Write(name, bytes), AsTimespec(time));
  }
  std::string Bytes(const std::string& name) const override {
    return ReadBytes(folder_.Path(name));
  }
  platform::FileTime Time(const std::string& name) const override {
    const struct timespec time = ModifiedTime(folder_.Path(name));
    return {std::chrono::sys_seconds{std::chrono::seconds{time.tv_sec}},
            time.tv_nsec};
  }

 private:
  TempFolder folder_;
  FixedZoneSystem system_{kJapanOffset, "JST"};
};

class InMemory final : public FilesUnderTest {
 public:
  InMemory(std::size_t cache_page, const platform::VolumeKind& volume)
      : files_(NewMemoryFileSystem(cache_page, volume)) {
    // The folder must be made before it is opened, since OpenFolder refuses a path it does not
    // know.
    files_->MakeFolder(std::string(kFolder));
    const Status opened = files_->OpenFolder(std::string(kFolder), folder_);
    EXPECT_TRUE(opened.ok());
  }
  platform::FileSystem& files() override { return *files_; }
  const platform::System& system() const override { return *system_; }
  const platform::Folder& folder() const override { return *folder_; }
  void Put(const std::string& name, const std::string& bytes,
           const platform::FileTime& time) override {
    files_->Put(Path(name), bytes, time);
  }
  std::string Bytes(const std::string& name) const override {
    return files_->Bytes(Path(name));
  }
  platform::FileTime Time(const std::string& name) const override {
    return files_->Time(Path(name));
  }

 private:
  static constexpr std::string_view kFolder = "/frames";
  static std::string Path(const std::string& name) {
    return std::string(kFolder) + "/" + name;
  }

  std::unique_ptr<MemoryFileSystem> files_;
  // Starts at the same instant as the memory file system's own time, but is a clock of its own: a
  // SetNow on the files does not move it.
  std::unique_ptr<platform::System> system_ = NewMemorySystem(
      std::chrono::sys_seconds{std::chrono::seconds{1767225600}}, kJapanOffset,
      "JST");
  std::unique_ptr<platform::Folder> folder_;
};

}  // namespace

std::unique_ptr<FilesUnderTest> FilesOnTheMachine() {
  return std::make_unique<OnTheMachine>();
}

std::unique_ptr<FilesUnderTest> FilesInMemory(
    std::size_t cache_page, const platform::VolumeKind& volume) {
  return std::make_unique<InMemory>(cache_page, volume);
}

const std::vector<FilesMaker>& EveryFileSystem() {
  // Lambdas, because a std::function without parameters cannot carry the default arguments of
  // FilesInMemory.
  static const std::vector<FilesMaker> makers = {
      {"Machine", [] { return FilesOnTheMachine(); }},
      {"Memory", [] { return FilesInMemory(); }},
  };
  return makers;
}

}  // namespace quorbel::testing
