// The machine on Windows: its clock, the local time Windows applies on each
// date, the working folder and the drive letters a user picks from.

#include "platform/system.h"

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cwchar>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/path_rules/win32_names.h"
#include "platform/path_rules/win32_paths.h"
#include "platform/win32/errors.h"
#include "platform/win32/file_system.h"
#include "platform/win32/times.h"

namespace quorbel::platform {
namespace {

bool SystemTimeOf(std::chrono::sys_seconds instant, SYSTEMTIME& time) {
  FILETIME file_time{};
  if (!TicksOf(FileTime{instant, 0}, file_time)) return false;
  return ::FileTimeToSystemTime(&file_time, &time) != 0;
}

// The zone Windows is set to, with its rules for every year it knows of.
bool Zone(DYNAMIC_TIME_ZONE_INFORMATION& zone) {
  zone = {};
  return ::GetDynamicTimeZoneInformation(&zone) != TIME_ZONE_ID_INVALID;
}

// The drive letters' roots ("C:\"), the system's drive first.
std::vector<std::wstring> DriveRoots() {
  std::vector<std::wstring> roots;
  // "A:\" to "Z:\", each ended by a NUL, and a NUL after them.
  constexpr std::size_t kLetters = 26;
  constexpr std::size_t kRootChars = 4;
  wchar_t buffer[kLetters * kRootChars + 1] = {};
  const DWORD length = ::GetLogicalDriveStringsW(
      static_cast<DWORD>(std::size(buffer) - 1), buffer);
  for (const wchar_t* at = buffer; at < buffer + length && *at != 0;
       at += std::wcslen(at) + 1) {
    roots.emplace_back(at);
  }
  wchar_t windows[MAX_PATH] = {};
  if (::GetSystemWindowsDirectoryW(windows, MAX_PATH) >= 2) {
    for (std::size_t i = 0; i < roots.size(); ++i) {
      if (roots[i][0] == windows[0]) {
        std::rotate(roots.begin(), roots.begin() + static_cast<long>(i),
                    roots.begin() + static_cast<long>(i) + 1);
        break;
      }
    }
  }
  return roots;
}

std::string KindOfDrive(UINT type) {
  switch (type) {
    case DRIVE_REMOVABLE:
      return "removable";
    case DRIVE_FIXED:
      return "fixed";
    case DRIVE_REMOTE:
      return "network";
    case DRIVE_CDROM:
      return "cdrom";
    case DRIVE_RAMDISK:
      return "ramdisk";
    default:
      return "unknown";
  }
}

DriveKind DriveKindOf(UINT type) {
  switch (type) {
    case DRIVE_REMOVABLE:
      return DriveKind::kRemovable;
    case DRIVE_FIXED:
    case DRIVE_RAMDISK:
      return DriveKind::kFixed;
    case DRIVE_REMOTE:
      return DriveKind::kNetwork;
    case DRIVE_CDROM:
      return DriveKind::kOptical;
    default:
      return DriveKind::kUnknown;
  }
}

// The share a mapped drive ("Z:") leads to, as the system's table of
// mappings holds it: asks no server.
std::string ShareOfDrive(const std::wstring& root) {
  const std::wstring drive = root.substr(0, 2);
  wchar_t remote[MAX_PATH * 2] = {};
  DWORD length = static_cast<DWORD>(std::size(remote));
  if (::WNetGetConnectionW(drive.c_str(), remote, &length) != NO_ERROR) {
    return {};
  }
  return Utf8Of(remote);
}

// The labels of the drives, each asked on a thread of its own and waited on
// no longer than `wait`: a drive that is slow to answer (a disc spinning up,
// a card reader) is shown without its label, and nothing waits on it.
std::vector<std::string> LabelsOf(const std::vector<std::wstring>& roots,
                                  const std::vector<bool>& asked,
                                  std::chrono::milliseconds wait) {
  struct Answers {
    std::mutex mutex;
    std::condition_variable told;
    std::vector<std::string> labels;
    std::size_t left = 0;
  };
  auto answers = std::make_shared<Answers>();
  answers->labels.resize(roots.size());
  for (std::size_t i = 0; i < roots.size(); ++i) {
    if (!asked[i]) continue;
    ++answers->left;
    std::thread([answers, root = roots[i], i] {
      wchar_t label[MAX_PATH + 1] = {};
      std::string got;
      if (::GetVolumeInformationW(root.c_str(), label, MAX_PATH + 1, nullptr,
                                  nullptr, nullptr, nullptr, 0) != FALSE) {
        got = Utf8Of(label);
      }
      const std::lock_guard<std::mutex> lock(answers->mutex);
      answers->labels[i] = std::move(got);
      --answers->left;
      answers->told.notify_all();
    }).detach();
  }
  std::unique_lock<std::mutex> lock(answers->mutex);
  answers->told.wait_for(lock, wait, [&answers] { return answers->left == 0; });
  return answers->labels;
}

class Win32System final : public System {
 public:
  std::chrono::sys_seconds Now() const override {
    return std::chrono::time_point_cast<std::chrono::seconds>(
        std::chrono::system_clock::now());
  }

  // The local time of the date itself: the zone's rules for that year, as
  // Windows keeps them (its dynamic daylight-saving data), not today's
  // offset applied to every date, as FileTimeToLocalFileTime does.
  bool LocalTimeOf(std::chrono::sys_seconds instant,
                   std::chrono::local_seconds& local) const override {
    SYSTEMTIME universal{};
    SYSTEMTIME wall{};
    DYNAMIC_TIME_ZONE_INFORMATION zone{};
    TIME_ZONE_INFORMATION rules{};
    // The rules of the instant's own year, then the local time by them:
    // what SystemTimeToTzSpecificLocalTimeEx does, which Wine lacks.
    if (!SystemTimeOf(instant, universal) || !Zone(zone) ||
        ::GetTimeZoneInformationForYear(universal.wYear, &zone, &rules) ==
            FALSE ||
        ::SystemTimeToTzSpecificLocalTime(&rules, &universal, &wall) == FALSE) {
      return false;
    }
    using namespace std::chrono;
    const local_days date{year{wall.wYear} / wall.wMonth / wall.wDay};
    local = date + hours{wall.wHour} + minutes{wall.wMinute} +
            seconds{wall.wSecond};
    return true;
  }

  // The zone's name as Windows shows it at `instant`: its standard name, or
  // its daylight name while daylight saving is in force, in the language of
  // the user's Windows.
  std::string LocalTimeZoneName(
      std::chrono::sys_seconds instant) const override {
    DYNAMIC_TIME_ZONE_INFORMATION zone{};
    SYSTEMTIME universal{};
    if (!Zone(zone) || !SystemTimeOf(instant, universal)) return "UTC";
    TIME_ZONE_INFORMATION year{};
    std::wstring name = zone.StandardName;
    if (::GetTimeZoneInformationForYear(universal.wYear, &zone, &year) !=
        FALSE) {
      std::chrono::local_seconds local;
      if (LocalTimeOf(instant, local)) {
        const auto offset =
            local.time_since_epoch() - instant.time_since_epoch();
        const long bias_minutes = -static_cast<long>(
            std::chrono::duration_cast<std::chrono::minutes>(offset).count());
        if (year.DaylightDate.wMonth != 0 &&
            bias_minutes == year.Bias + year.DaylightBias) {
          name = year.DaylightName;
        } else {
          name = year.StandardName;
        }
      }
    }
    return name.empty() ? "UTC" : Utf8Of(name);
  }

  // Windows sets no limit of open files that a run comes near.
  std::size_t RaiseOpenFileLimit(std::size_t wanted) const override {
    return wanted;
  }

  Status WorkingFolder(std::string& path) const override {
    return ProcessWorkingFolder(path);
  }

  // A share's name ("\\nas\frames") for a path on one, mapped or not; a
  // drive's letter ("D:") for a path on a drive of this machine.
  std::string VolumeSourceOf(const std::string& path) const override {
    if (path.size() >= 2 && (path[0] == '\\' || path[0] == '/') &&
        (path[1] == '\\' || path[1] == '/')) {
      std::size_t at = 2;
      for (int part = 0; part < 2 && at <= path.size(); ++part) {
        while (at < path.size() && path[at] != '\\' && path[at] != '/') ++at;
        if (part == 0) ++at;
      }
      return path.substr(0, at);
    }
    if (path.size() < 2 || path[1] != ':') return {};
    std::wstring root;
    root += static_cast<wchar_t>(path[0]);
    root += L":\\";
    if (::GetDriveTypeW(root.c_str()) == DRIVE_REMOTE) {
      if (std::string share = ShareOfDrive(root); !share.empty()) return share;
    }
    return path.substr(0, 2);
  }

  // The drive letters, the system's drive first, each with its kind and its
  // label: a mapped drive's the share it leads to, from the table of
  // mappings; another's asked of it, briefly, off the caller's wait.
  std::vector<MountedVolume> UserVolumes() const override {
    const std::vector<std::wstring> roots = DriveRoots();
    std::vector<MountedVolume> volumes;
    std::vector<bool> asked;
    for (const std::wstring& root : roots) {
      const UINT type = ::GetDriveTypeW(root.c_str());
      MountedVolume volume{
          Utf8Of(root), KindOfDrive(type), {}, {}, DriveKindOf(type)};
      volume.source =
          type == DRIVE_REMOTE ? ShareOfDrive(root) : volume.point.substr(0, 2);
      if (type == DRIVE_REMOTE) volume.label = volume.source;
      asked.push_back(type == DRIVE_FIXED || type == DRIVE_REMOVABLE ||
                      type == DRIVE_RAMDISK);
      volumes.push_back(std::move(volume));
    }
    const std::vector<std::string> labels =
        LabelsOf(roots, asked, std::chrono::milliseconds(300));
    for (std::size_t i = 0; i < volumes.size(); ++i) {
      if (asked[i]) volumes[i].label = labels[i];
    }
    return volumes;
  }

  const PathSyntax& paths() const override { return WindowsPaths(); }
};

}  // namespace

namespace {

// A console shows what the program writes in its own code page (932 on a
// Japanese Windows), where the program's words are UTF-8 (the code page its
// manifest asks for): the console is set to UTF-8 while the program runs,
// and given back its own code page as the program ends.
class ConsoleInUtf8 {
 public:
  ConsoleInUtf8() : before_(::GetConsoleOutputCP()) {
    if (before_ != 0) ::SetConsoleOutputCP(CP_UTF8);
  }
  ~ConsoleInUtf8() {
    if (before_ != 0) ::SetConsoleOutputCP(before_);
  }
  ConsoleInUtf8(const ConsoleInUtf8&) = delete;
  ConsoleInUtf8& operator=(const ConsoleInUtf8&) = delete;

 private:
  UINT before_;  // 0 where the program has no console
};

}  // namespace

const System& DefaultSystem() {
  static const ConsoleInUtf8 console;
  static const auto& system = *[] {
    ::SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    return new Win32System;
  }();
  return system;
}

}  // namespace quorbel::platform
