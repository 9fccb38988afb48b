// Restamps a file of arbitrary bytes and holds the outcome to the reference
// (testing/restamp_reference.h): the size never changes; a header that can
// take the whole stamp gets exactly its two cards in place of its DATE-OBS
// and TIME-OBS records; one that cannot is refused and keeps every byte and
// its time; a restamp a crash cut short is completed only by its own pieces
// or refused.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "fuzz/require.h"
#include "testing/fake_ui.h"
#include "testing/restamp_reference.h"

namespace {

// 2012/03/01 00:00:05 UTC; less 16 seconds it is the leap day's last minute.
constexpr std::time_t kFileTime = 1330560005;
const std::string kTimeCard =
    "UT      = '23:59:49'           / TIME OF START (ASSUMES PC CLOCK)"
    "               ";
const std::string kDateCard =
    "DATE-OBS= '2012/02/29'         / DATE OF START (ASSUMES PC CLOCK)"
    "               ";

std::string g_path;

using quorbel::fuzz::Require;

std::string ReadAll(const std::string& path) {
  std::string bytes;
  const int fd = ::open(path.c_str(), O_RDONLY);
  Require(fd >= 0, "file readable");
  char buffer[65536];
  ssize_t got;
  while ((got = ::read(fd, buffer, sizeof buffer)) > 0)
    bytes.append(buffer, got);
  ::close(fd);
  return bytes;
}

void WriteAll(const std::string& path, const std::string& bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  Require(fd >= 0, "file writable");
  Require(::write(fd, bytes.data(), bytes.size()) ==
              static_cast<ssize_t>(bytes.size()),
          "file written");
  ::close(fd);
  const struct timespec times[2] = {{kFileTime, 0}, {kFileTime, 0}};
  Require(::utimensat(AT_FDCWD, path.c_str(), times, 0) == 0, "time set");
}

std::time_t ModifiedSeconds(const std::string& path) {
  struct stat info {};
  Require(::stat(path.c_str(), &info) == 0, "file has a time");
  return info.st_mtim.tv_sec;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  ::setenv("TZ", "UTC", 1);
  ::tzset();
  // In memory: every restamp flushes its file and volume, which tmpfs does
  // at once. Where there is no /dev/shm (a build chroot), the temporary
  // folder serves.
  std::string folder = "/dev/shm/quorbel-header-fuzz-XXXXXX";
  if (::mkdtemp(folder.data()) == nullptr) {
    const char* temp = std::getenv("TMPDIR");
    folder = std::string(temp != nullptr && *temp != '\0' ? temp : "/tmp") +
             "/quorbel-header-fuzz-XXXXXX";
    Require(::mkdtemp(folder.data()) != nullptr, "temporary folder");
  }
  g_path = folder + "/a.fit";
  static std::string g_folder = folder;
  std::atexit([] {
    ::unlink(g_path.c_str());
    ::rmdir(g_folder.c_str());
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  const std::string before(reinterpret_cast<const char*>(data), size);
  WriteAll(g_path, before);

  const quorbel::Status status = quorbel::testing::RestampOne(g_path);
  const std::string after = ReadAll(g_path);
  const char* broke = quorbel::testing::RestampBroke(before, after, status.ok(),
                                                     kTimeCard, kDateCard);
  Require(broke == nullptr, broke);
  Require((ModifiedSeconds(g_path) == kFileTime) != status.ok(),
          "the time kept where refused, moved where restamped");
  return 0;
}
