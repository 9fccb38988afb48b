// The Win32 file system on real files, under Windows or Wine: the names
// Windows reads otherwise refused before any open, the run's hold beside
// other programs and other runs, times to the 100 ns, identities and
// listings. Wine shows behaviour, not NTFS's guarantees (docs/durability.md,
// "On Windows", says what it cannot show).

#include "platform/file_system.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/path_rules/win32_names.h"
#include "platform/system.h"
#include "testing/table.h"

namespace quorbel::platform {
namespace {

// A folder of real files for one test, removed with them at its end.
class Files {
 public:
  Files() : path_(NewPath()) {
    std::filesystem::create_directories(path_);
    EXPECT_TRUE(DefaultFileSystem().OpenFolder(Utf8(), folder_).ok());
  }
  ~Files() {
    for (const auto& entry :
         std::filesystem::recursive_directory_iterator(path_)) {
      ::SetFileAttributesW(entry.path().c_str(), FILE_ATTRIBUTE_NORMAL);
    }
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  Files(const Files&) = delete;
  Files& operator=(const Files&) = delete;

  std::string Utf8() const { return Utf8Of(path_.wstring()); }
  std::wstring Wide(const std::string& name) const {
    std::wstring wide;
    EXPECT_TRUE(WideOf(name, wide));
    return (path_ / wide).wstring();
  }
  const Folder& folder() const { return *folder_; }

  void Write(const std::string& name, const std::string& bytes) const {
    std::ofstream out(std::filesystem::path(Wide(name)), std::ios::binary);
    out << bytes;
  }
  std::string Read(const std::string& name) const {
    std::ifstream in(std::filesystem::path(Wide(name)), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  FILETIME Modified(const std::string& name) const {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    EXPECT_TRUE(::GetFileAttributesExW(Wide(name).c_str(),
                                       GetFileExInfoStandard, &data));
    return data.ftLastWriteTime;
  }

 private:
  static std::filesystem::path NewPath() {
    static int made = 0;
    return std::filesystem::temp_directory_path() /
           ("quorbel-test-" + std::to_string(::GetCurrentProcessId()) + "-" +
            std::to_string(++made));
  }

  std::filesystem::path path_;
  std::unique_ptr<Folder> folder_;
};

bool operator==(const FILETIME& a, const FILETIME& b) {
  return a.dwLowDateTime == b.dwLowDateTime &&
         a.dwHighDateTime == b.dwHighDateTime;
}

// What an open for update of `name` met: the code, and the system's kind of
// error where it was the system's.
struct Met {
  std::string code;
  SystemError error = SystemError::kOther;
  bool operator==(const Met&) const = default;
};
std::ostream& operator<<(std::ostream& out, const Met& met) {
  return out << met.code << "/" << static_cast<int>(met.error);
}

Met OpenToUpdate(const Files& files, const std::string& name) {
  std::unique_ptr<File> file;
  Status held = Status::Ok();
  const Status opened =
      DefaultFileSystem().OpenForUpdate(files.folder(), name, file, held);
  EXPECT_EQ(opened.ok(), file != nullptr) << name;
  const Status& met = opened.ok() ? held : opened;
  return {std::string(met.code().name()), met.cause().error};
}

// A list line may name anything: a device is never opened (an editable list
// must not open a serial port), nor another stream of a file, nor a name
// whose last dot or space Windows would take away to reach another file. A
// file with the read-only attribute is named and left as it is.
TEST(Win32FileSystemTest, RefusesWhatIsNoFileOfThatNameAndLeavesItAlone) {
  Files files;
  files.Write("m51.fit", "SIMPLE");
  files.Write("locked.fit", "SIMPLE");
  const FILETIME before = files.Modified("locked.fit");
  ASSERT_TRUE(::SetFileAttributesW(files.Wide("locked.fit").c_str(),
                                   FILE_ATTRIBUTE_READONLY));
  ::CreateDirectoryW(files.Wide("night1").c_str(), nullptr);
  const testing::Case<const char*, Met> kCases[] = {
      {"m51.fit", {"ok", SystemError::kOther}},
      {"nul.fit", {"not-a-regular-file", SystemError::kOther}},
      {"NUL", {"not-a-regular-file", SystemError::kOther}},
      {"CON", {"not-a-regular-file", SystemError::kOther}},
      {"COM1.fts", {"not-a-regular-file", SystemError::kOther}},
      {"lpt1.fit", {"not-a-regular-file", SystemError::kOther}},
      {"night1\\aux.fit", {"not-a-regular-file", SystemError::kOther}},
      {"night1", {"not-a-regular-file", SystemError::kOther}},
      {"m51.fit:stream", {"system", SystemError::kNameNotAllowed}},
      {"m51.fit::$DATA", {"system", SystemError::kNameNotAllowed}},
      {"m51.fit.", {"system", SystemError::kNameNotAllowed}},
      {"m51.fit ", {"system", SystemError::kNameNotAllowed}},
      {"m5?.fit", {"system", SystemError::kNameNotAllowed}},
      {"m51\xff.fit", {"system", SystemError::kNameNotAllowed}},
      {"absent.fit", {"system", SystemError::kNotFound}},
      {"locked.fit", {"not-writable", SystemError::kOther}},
  };
  testing::ExpectCases(
      [&files](const char* name) { return OpenToUpdate(files, name); }, kCases);
  // The plan, which opens to read, foresees the read-only frame's refusal.
  for (const char* name : {"m51.fit", "locked.fit"}) {
    std::unique_ptr<File> file;
    ASSERT_TRUE(
        DefaultFileSystem().OpenForReading(files.folder(), name, file).ok());
    EXPECT_EQ(file->CheckWritable().code().name(),
              std::string(name) == "m51.fit" ? "ok" : "not-writable");
  }
  EXPECT_EQ(files.Read("locked.fit"), "SIMPLE");
  EXPECT_TRUE(files.Modified("locked.fit") == before);
}

// No other writer while a run holds a file: another program that has it
// open to write is named, a program's lock is met, and a second run is told
// apart from both by where its lock ends.
TEST(Win32FileSystemTest, TheHoldMeetsOtherProgramsAndTellsAnotherRunApart) {
  Files files;
  files.Write("a.fit", std::string(2880, ' '));
  FileSystem& system = DefaultFileSystem();
  std::unique_ptr<File> first;
  Status held = Status::Ok();
  ASSERT_TRUE(system.OpenForUpdate(files.folder(), "a.fit", first, held).ok());
  ASSERT_TRUE(held.ok());
  EXPECT_EQ(OpenToUpdate(files, "a.fit"), (Met{"locked-by-run"}));
  // The run's own handle still reads and writes the bytes it locked.
  ASSERT_TRUE(first->WriteAt(0, "SIMPLE", 6).ok());
  char read[6] = {};
  ASSERT_TRUE(first->ReadAt(0, read, sizeof read).ok());
  EXPECT_EQ(std::string(read, 6), "SIMPLE");
  ASSERT_TRUE(first->Close().ok());
  EXPECT_EQ(OpenToUpdate(files, "a.fit"), (Met{"ok"}));

  // A capture program writing the file.
  HANDLE writer = ::CreateFileW(files.Wide("a.fit").c_str(), GENERIC_WRITE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(writer, INVALID_HANDLE_VALUE);
  EXPECT_EQ(OpenToUpdate(files, "a.fit"), (Met{"system", SystemError::kInUse}));
  ::CloseHandle(writer);

  // A program that reads the file under a lock of its own.
  HANDLE reader = ::CreateFileW(files.Wide("a.fit").c_str(), GENERIC_READ,
                                FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(reader, INVALID_HANDLE_VALUE);
  OVERLAPPED at{};
  ASSERT_TRUE(::LockFileEx(reader, LOCKFILE_FAIL_IMMEDIATELY, 0, 2880, 0, &at));
  EXPECT_EQ(OpenToUpdate(files, "a.fit"), (Met{"locked-by-other"}));
  ::CloseHandle(reader);
  EXPECT_EQ(OpenToUpdate(files, "a.fit"), (Met{"ok"}));
}

// The old time set back is the old time to the 100 ns, the access time
// with it; a second name of the file (a hard link) is the same file.
TEST(Win32FileSystemTest, KeepsTimesToTheTickAndKnowsAFileByWhatItIs) {
  Files files;
  files.Write("a.fit", "SIMPLE");
  FileSystem& system = DefaultFileSystem();
  std::unique_ptr<File> file;
  Status held = Status::Ok();
  ASSERT_TRUE(system.OpenForUpdate(files.folder(), "a.fit", file, held).ok());
  const FileTime old{std::chrono::sys_seconds{std::chrono::seconds{1321825230}},
                     123456700};
  ASSERT_TRUE(file->SetModifiedTime(old).ok());
  ASSERT_TRUE(file->WriteAt(0, "SIMPLE", 6).ok());  // moves the time
  ASSERT_TRUE(file->SetModifiedTime(old).ok());
  ASSERT_TRUE(file->FlushWithTime().ok());
  std::int64_t size = 0;
  FileTime now;
  ASSERT_TRUE(file->Current(size, now).ok());
  EXPECT_EQ(now, old);
  ASSERT_TRUE(file->Close().ok());

  std::unique_ptr<File> again;
  ASSERT_TRUE(system.OpenForReading(files.folder(), "a.fit", again).ok());
  EXPECT_EQ(again->modified(), old);
  EXPECT_EQ(again->size(), 6);

  ASSERT_TRUE(::CreateHardLinkW(files.Wide("b.fit").c_str(),
                                files.Wide("a.fit").c_str(), nullptr));
  files.Write("c.fit", "SIMPLE");
  std::unique_ptr<File> link;
  std::unique_ptr<File> other;
  ASSERT_TRUE(system.OpenForReading(files.folder(), "b.fit", link).ok());
  ASSERT_TRUE(system.OpenForReading(files.folder(), "c.fit", other).ok());
  EXPECT_EQ(link->identity(), again->identity());
  EXPECT_NE(other->identity(), again->identity());
  EXPECT_EQ(other->identity().volume(), again->identity().volume());
  AtName at_name = AtName::kNothing;
  ASSERT_TRUE(again->CurrentAtName(at_name, size, now).ok());
  EXPECT_EQ(at_name, AtName::kThisFile);
}

// Explorer leaves hidden and system files out, and so does the list; names
// are UTF-16 on the volume and UTF-8 in the list, and open by what the list
// holds.
TEST(Win32FileSystemTest, ListsWhatExplorerShowsByNamesThatOpen) {
  Files files;
  for (const char* name : {"m51.fit", "\xe5\xa4\x9c.fit", "hidden.fit",
                           "system.fit", "notes.txt"}) {
    files.Write(name, "SIMPLE");
  }
  ::SetFileAttributesW(files.Wide("hidden.fit").c_str(), FILE_ATTRIBUTE_HIDDEN);
  ::SetFileAttributesW(files.Wide("system.fit").c_str(), FILE_ATTRIBUTE_SYSTEM);
  ::CreateDirectoryW(files.Wide("night1").c_str(), nullptr);
  ::CreateDirectoryW(files.Wide("trash").c_str(), nullptr);
  ::SetFileAttributesW(files.Wide("trash").c_str(), FILE_ATTRIBUTE_HIDDEN);
  FileSystem& system = DefaultFileSystem();
  std::vector<std::string> names;
  ASSERT_TRUE(
      system
          .ListRegularFiles(
              files.folder(),
              [](std::string_view name) { return name.ends_with(".fit"); },
              names)
          .ok());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"m51.fit", "\xe5\xa4\x9c.fit"}));
  std::unique_ptr<File> file;
  EXPECT_TRUE(system.OpenForReading(files.folder(), names[1], file).ok());
  ASSERT_TRUE(system.ListSubfolders(files.folder(), names).ok());
  EXPECT_EQ(names, std::vector<std::string>{"night1"});
}

// The local time of a date is by that year's rules: the United States moved
// its change of clocks in 2007, which today's rules would put an hour off.
TEST(Win32SystemTest, LocalTimeFollowsTheRulesOfTheDatesOwnYear) {
  DYNAMIC_TIME_ZONE_INFORMATION zone{};
  ::GetDynamicTimeZoneInformation(&zone);
  if (std::wstring(zone.TimeZoneKeyName) != L"Eastern Standard Time") {
    GTEST_SKIP() << "run under TZ=America/New_York";
  }
  using namespace std::chrono;
  const struct {
    sys_seconds instant;
    local_seconds local;
  } kCases[] = {
      // 2006-04-01 12:00 UTC: still standard time under 2006's rules.
      {sys_days{2006y / 4 / 1} + 12h, local_days{2006y / 4 / 1} + 7h},
      // 2007-03-20 12:00 UTC: daylight time from 11 March under 2007's.
      {sys_days{2007y / 3 / 20} + 12h, local_days{2007y / 3 / 20} + 8h},
      // 2024-03-10, either side of 02:00 EST (07:00 UTC).
      {sys_days{2024y / 3 / 10} + 6h + 59min + 59s,
       local_days{2024y / 3 / 10} + 1h + 59min + 59s},
      {sys_days{2024y / 3 / 10} + 7h, local_days{2024y / 3 / 10} + 3h},
  };
  for (const auto& c : kCases) {
    local_seconds local;
    ASSERT_TRUE(DefaultSystem().LocalTimeOf(c.instant, local));
    EXPECT_EQ(local, c.local) << c.instant.time_since_epoch().count();
  }
}

}  // namespace
}  // namespace quorbel::platform
