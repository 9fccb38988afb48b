#include "testing/temp_folder.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "platform/posix_file_system.h"

namespace quorbel::testing {

TempFolder::TempFolder(const std::string& parent) {
  std::string pattern =
      ((parent.empty() ? std::filesystem::temp_directory_path()
                       : std::filesystem::path(parent)) /
       "quorbel-test-XXXXXX")
          .string();
  if (::mkdtemp(pattern.data()) == nullptr) {
    ADD_FAILURE() << "cannot make a temporary folder";
  }
  path_ = pattern;
  if (!MachineFiles().OpenFolder(path_, opened_).ok()) {
    ADD_FAILURE() << "cannot open " << path_;
  }
}

TempFolder::~TempFolder() {
  std::error_code ignored;
  // Give back rights a test took away, so that everything can be removed.
  for (auto it = std::filesystem::recursive_directory_iterator(path_, ignored);
       it != std::filesystem::recursive_directory_iterator();
       it.increment(ignored)) {
    if (it->is_directory(ignored) && !it->is_symlink(ignored)) {
      std::filesystem::permissions(it->path(),
                                   std::filesystem::perms::owner_all,
                                   std::filesystem::perm_options::add, ignored);
    }
  }
  std::filesystem::remove_all(path_, ignored);
}

std::string TempFolder::Write(const std::string& name,
                              const std::string& bytes) const {
  std::string path = Path(name);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  EXPECT_TRUE(out.good()) << path;
  return path;
}

std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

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
  const std::time_t seconds = std::mktime(&fields);
  const struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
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
  static platform::PosixFileSystem files;
  return files;
}

InFolder::InFolder(const std::string& folder)
    : previous_(std::filesystem::current_path().string()) {
  std::filesystem::current_path(folder);
}

InFolder::~InFolder() {
  std::error_code ignored;
  std::filesystem::current_path(previous_, ignored);
}

}  // namespace quorbel::testing
