// A file's modification time as Windows holds it, in 100 ns from 1601.

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "platform/win32_names.h"
#include "testing/file_times.h"

namespace quorbel::testing {
namespace {

constexpr std::int64_t kTicksPerSecond = 10'000'000;
constexpr std::int64_t kSecondsBefore1970 = 11'644'473'600;

std::wstring Wide(const std::string& path) {
  std::wstring wide;
  EXPECT_TRUE(platform::WideOf(path, wide)) << path;
  return wide;
}

}  // namespace

struct timespec ModifiedTime(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  EXPECT_TRUE(::GetFileAttributesExW(Wide(path).c_str(),
                                     GetFileExInfoStandard, &data))
      << path;
  const std::int64_t ticks =
      (std::int64_t{data.ftLastWriteTime.dwHighDateTime} << 32) |
      data.ftLastWriteTime.dwLowDateTime;
  struct timespec time {};
  time.tv_sec = ticks / kTicksPerSecond - kSecondsBefore1970;
  time.tv_nsec = static_cast<long>(ticks % kTicksPerSecond * 100);
  return time;
}

void SetModifiedTime(const std::string& path, const struct timespec& time) {
  const std::int64_t ticks = (time.tv_sec + kSecondsBefore1970) *
                                 kTicksPerSecond +
                             time.tv_nsec / 100;
  const FILETIME at{static_cast<DWORD>(ticks & 0xFFFFFFFF),
                    static_cast<DWORD>(ticks >> 32)};
  HANDLE file = ::CreateFileW(Wide(path).c_str(), FILE_WRITE_ATTRIBUTES,
                              FILE_SHARE_READ | FILE_SHARE_WRITE |
                                  FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  EXPECT_NE(file, INVALID_HANDLE_VALUE) << path;
  EXPECT_TRUE(::SetFileTime(file, nullptr, &at, &at)) << path;
  ::CloseHandle(file);
}

}  // namespace quorbel::testing
