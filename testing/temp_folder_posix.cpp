// The parts of the temporary folder's helpers that ask Linux itself: the
// folder's unique name, times set by local wall-clock fields, the page
// cache, and the machine's file system.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "platform/linux/file_system.h"
#include "testing/file_times.h"
#include "testing/temp_folder.h"
#include "testing/temp_folder_system.h"

namespace quorbel::testing {

std::string MakeTemporaryFolder(const std::filesystem::path& parent) {
  std::string pattern = (parent / "quorbel-test-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) return {};
  return pattern;
}

namespace {

// True when no page of the file `fd` of `size` bytes is in the page cache.
bool OutOfCache(int fd, std::size_t size) {
  if (size == 0) return true;
  void* map = ::mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, 0);
  if (map == MAP_FAILED) return true;  // cannot tell: taken as dropped
  const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  std::vector<unsigned char> resident((size + page - 1) / page);
  const bool asked = ::mincore(map, size, resident.data()) == 0;
  ::munmap(map, size);
  return !asked || std::none_of(resident.begin(), resident.end(),
                                [](unsigned char in) { return in & 1; });
}

}  // namespace

void DropFromCache(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY);
  EXPECT_GE(fd, 0) << path;
  if (fd < 0) return;
  struct stat info {};
  EXPECT_EQ(::fstat(fd, &info), 0) << path;
  // A page still being written back, or just added to the cache, may stay
  // after one request: asked again until none is left, a few times at most.
  for (int attempt = 0; attempt < 10; ++attempt) {
    EXPECT_EQ(::fdatasync(fd), 0) << path;
    EXPECT_EQ(::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED), 0) << path;
    if (OutOfCache(fd, static_cast<std::size_t>(info.st_size))) break;
    ::usleep(10000);
  }
  ::close(fd);
}

bool WrittenDirectlyWhenCold(const std::string& path) {
  DropFromCache(path);
  // The run's own first look at a file: a lean read of its first byte finds
  // it cold or not, and its volume offers direct I/O or not. On tmpfs, which
  // keeps files in memory, the cache answers every read.
  std::unique_ptr<platform::File> file;
  char byte = 0;
  const bool read =
      MachineFiles().OpenForReading(RootFolder(), path, file).ok() &&
      file->ReadLeanAt(0, &byte, 1).ok();
  EXPECT_TRUE(read) << path;
  const bool direct = read && !file->cached() && file->OffersDirect();
  file.reset();
  DropFromCache(path);  // the look read it into the cache
  return direct;
}

std::time_t ModifiedSeconds(const std::string& path) {
  struct stat info {};
  EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
  return info.st_mtim.tv_sec;
}

const platform::Folder& RootFolder() {
  static const std::unique_ptr<platform::Folder> root = [] {
    std::unique_ptr<platform::Folder> opened;
    EXPECT_TRUE(MachineFiles().OpenFolder("/", opened).ok());
    return opened;
  }();
  return *root;
}

platform::FileSystem& MachineFiles() {
  static platform::LinuxFileSystem files;
  return files;
}

// The wall-clock time read in the C library's zone (TZ), which is the
// machine's on Linux.
void SetModifiedLocal(const std::string& path, int year, int month, int day,
                      int hour, int minute, int second) {
  std::tm fields{};
  fields.tm_year = year - 1900;
  fields.tm_mon = month - 1;
  fields.tm_mday = day;
  fields.tm_hour = hour;
  fields.tm_min = minute;
  fields.tm_sec = second;
  fields.tm_isdst = -1;
  SetModifiedTime(path, {std::mktime(&fields), 0});
}

}  // namespace quorbel::testing
