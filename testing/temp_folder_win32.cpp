// The parts of the temporary folder's helpers that ask Windows itself: the
// folder's unique name, times set by local wall-clock fields, the cache
// (which Windows lets no program drop a file from), and the machine's file
// system.

#include <gtest/gtest.h>
#include <windows.h>

#include <ctime>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <string_view>

#include "platform/win32/file_system.h"
#include "platform/win32/times.h"
#include "testing/file_times.h"
#include "testing/temp_folder.h"
#include "testing/temp_folder_system.h"
#include "testing/time_zone.h"

namespace quorbel::testing {

std::string MakeTemporaryFolder(const std::filesystem::path& parent) {
  static std::mt19937_64 names{std::random_device{}() ^
                               ::GetCurrentProcessId()};
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::filesystem::path path =
        parent / ("quorbel-test-" + std::to_string(names() % 1000000000));
    std::error_code failed;
    if (std::filesystem::create_directory(path, failed)) return path.string();
  }
  return {};
}

// Windows offers a program no way to take a file out of its cache: a file
// of a test is as warm as Windows keeps it, and is never written directly.
void DropFromCache(const std::string& /*path*/) {}
bool WrittenDirectlyWhenCold(const std::string& /*path*/) { return false; }

std::time_t ModifiedSeconds(const std::string& path) {
  return ModifiedTime(path).tv_sec;
}

const platform::Folder& RootFolder() {
  static const std::unique_ptr<platform::Folder> root = [] {
    std::unique_ptr<platform::Folder> opened;
    EXPECT_TRUE(
        MachineFiles()
            .OpenFolder(
                std::filesystem::temp_directory_path().root_path().string(),
                opened)
            .ok());
    return opened;
  }();
  return *root;
}

bool WindowsZoneIs(const char* zone) {
  static constexpr struct {
    std::string_view zone;
    const wchar_t* windows;
  } kZones[] = {{"UTC", L"UTC"},
                // UTC all year, with no daylight saving: what Wine sets
                // for TZ=UTC.
                {"UTC", L"Greenwich Standard Time"},
                {"Asia/Tokyo", L"Tokyo Standard Time"},
                {"America/New_York", L"Eastern Standard Time"}};
  DYNAMIC_TIME_ZONE_INFORMATION set{};
  ::GetDynamicTimeZoneInformation(&set);
  for (const auto& known : kZones) {
    if (known.zone == zone &&
        std::wstring(set.TimeZoneKeyName) == known.windows) {
      return true;
    }
  }
  return false;
}

platform::FileSystem& MachineFiles() { return platform::DefaultFileSystem(); }

// The wall-clock time read by the rules Windows applies in that year, as a
// run reads the file's time back: the C library's zone (TZ) is not
// Windows' own, and knows no zone by its name ("Asia/Tokyo").
void SetModifiedLocal(const std::string& path, int year, int month, int day,
                      int hour, int minute, int second) {
  SYSTEMTIME wall{};
  wall.wYear = static_cast<WORD>(year);
  wall.wMonth = static_cast<WORD>(month);
  wall.wDay = static_cast<WORD>(day);
  wall.wHour = static_cast<WORD>(hour);
  wall.wMinute = static_cast<WORD>(minute);
  wall.wSecond = static_cast<WORD>(second);
  DYNAMIC_TIME_ZONE_INFORMATION zone{};
  TIME_ZONE_INFORMATION rules{};
  SYSTEMTIME universal{};
  FILETIME ticks{};
  ASSERT_NE(::GetDynamicTimeZoneInformation(&zone), TIME_ZONE_ID_INVALID);
  ASSERT_NE(::GetTimeZoneInformationForYear(wall.wYear, &zone, &rules), FALSE);
  ASSERT_NE(::TzSpecificLocalTimeToSystemTime(&rules, &wall, &universal),
            FALSE);
  ASSERT_NE(::SystemTimeToFileTime(&universal, &ticks), FALSE);
  SetModifiedTime(
      path,
      {static_cast<std::time_t>(
           platform::TimeOfTicks(ticks).seconds.time_since_epoch().count()),
       0});
}

}  // namespace quorbel::testing
