// A file's modification time as Windows holds it, in 100 ns from 1601.

#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <string>

#include "platform/path_rules/win32_names.h"
#include "platform/win32/times.h"
#include "testing/file_times.h"

namespace quorbel::testing {
namespace {

std::wstring Wide(const std::string& path) {
  std::wstring wide;
  EXPECT_TRUE(platform::WideOf(path, wide)) << path;
  return wide;
}

}  // namespace

struct timespec ModifiedTime(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  EXPECT_TRUE(
      ::GetFileAttributesExW(Wide(path).c_str(), GetFileExInfoStandard, &data))
      << path;
  const platform::FileTime modified =
      platform::TimeOfTicks(data.ftLastWriteTime);
  struct timespec time {};
  time.tv_sec = modified.seconds.time_since_epoch().count();
  time.tv_nsec = modified.nanoseconds;
  return time;
}

void SetModifiedTime(const std::string& path, const struct timespec& time) {
  FILETIME at{};
  // The seconds and the nanoseconds past them become one count of 100 ns units; the 123456700 ns
  // of kObserved are 1234567 of them, with nothing lost.
  EXPECT_TRUE(platform::TicksOf(
      {std::chrono::sys_seconds{std::chrono::seconds{time.tv_sec}},
       time.tv_nsec},
      at))
      << path;
  // Asks only for the right to write attributes, which SetFileTime needs, and shares everything,
  // so that a handle a run still has open need not stand in the way. The backup flag lets a folder
  // be opened too.
  HANDLE file = ::CreateFileW(
      Wide(path).c_str(), FILE_WRITE_ATTRIBUTES,
      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  EXPECT_NE(file, INVALID_HANDLE_VALUE) << path;
  // The null leaves the creation time as it is; access and write time both become `at`.
  EXPECT_TRUE(::SetFileTime(file, nullptr, &at, &at)) << path;
  ::CloseHandle(file);
}

}  // namespace quorbel::testing
