#include "platform/system.h"

#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/errors.h"
#include "platform/linux/mounts.h"
#include "platform/path_rules/posix_paths.h"

namespace quorbel::platform {
namespace {

// The machine by the POSIX calls of Linux: the zone is TZ as the C library
// reads it, and the volumes are those of /proc's table of mounts.
class LinuxSystem final : public System {
 public:
  std::chrono::sys_seconds Now() const override {
    return std::chrono::time_point_cast<std::chrono::seconds>(
        std::chrono::system_clock::now());
  }
  bool LocalTimeOf(std::chrono::sys_seconds instant,
                   std::chrono::local_seconds& local) const override;
  std::string LocalTimeZoneName(
      std::chrono::sys_seconds instant) const override;
  std::size_t RaiseOpenFileLimit(std::size_t wanted) const override;
  Status WorkingFolder(std::string& path) const override;
  std::string VolumeSourceOf(const std::string& path) const override {
    return platform::VolumeSourceOf(path);
  }
  const PathSyntax& paths() const override { return PosixPaths(); }
  std::vector<MountedVolume> UserVolumes() const override {
    return platform::UserVolumes();
  }
};

}  // namespace

bool LinuxSystem::LocalTimeOf(std::chrono::sys_seconds instant,
                              std::chrono::local_seconds& local) const {
  static_assert(sizeof(time_t) >= sizeof(std::int64_t),
                "file times need a 64-bit time_t");
  const auto system_seconds =
      static_cast<time_t>(instant.time_since_epoch().count());
  struct tm fields {};
  using namespace std::chrono;
  // localtime_r fails with EOVERFLOW for a year that an int cannot hold;
  // tm_year may be as large as an int holds, and adding 1900 in 64 bits
  // cannot overflow.
  const bool converted = ::localtime_r(&system_seconds, &fields) != nullptr;
  const long long year_number = fields.tm_year + 1900LL;
  if (!converted || year_number < static_cast<int>(year::min()) ||
      year_number > static_cast<int>(year::max())) {
    return false;
  }
  // The calendar fields of the local time, counted again as a point on the
  // local time line.
  const local_days date{year{static_cast<int>(year_number)} /
                        (fields.tm_mon + 1) / fields.tm_mday};
  local = date + hours{fields.tm_hour} + minutes{fields.tm_min} +
          std::chrono::seconds{fields.tm_sec};
  return true;
}

std::string LinuxSystem::LocalTimeZoneName(
    std::chrono::sys_seconds instant) const {
  // TZ names a zone (":Asia/Tokyo", "Asia/Tokyo") or a file of one; unset,
  // the system's zone is the file /etc/localtime links to.
  constexpr std::string_view kZoneFolder = "zoneinfo/";
  std::string name;
  if (const char* variable = std::getenv("TZ"); variable != nullptr) {
    name = variable;
    if (name.starts_with(':')) name.erase(0, 1);
    if (name.empty()) return "UTC";  // as the C library reads an empty TZ
  } else {
    std::array<char, PATH_MAX> link{};
    const ssize_t length =
        ::readlink("/etc/localtime", link.data(), link.size() - 1);
    if (length > 0) name.assign(link.data(), static_cast<std::size_t>(length));
  }
  if (const std::size_t at = name.rfind(kZoneFolder); at != std::string::npos) {
    name.erase(0, at + kZoneFolder.size());
  }
  if (!name.empty() && !name.starts_with('/')) return name;
  const auto seconds = static_cast<time_t>(instant.time_since_epoch().count());
  struct tm fields {};
  if (::localtime_r(&seconds, &fields) != nullptr &&
      fields.tm_zone != nullptr) {
    return fields.tm_zone;
  }
  return "UTC";
}

std::size_t LinuxSystem::RaiseOpenFileLimit(std::size_t wanted) const {
  struct rlimit limit {};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return wanted;
  const auto want = static_cast<rlim_t>(wanted);
  if (limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < want) {
    const rlim_t before = limit.rlim_cur;
    limit.rlim_cur =
        limit.rlim_max == RLIM_INFINITY ? want : std::min(limit.rlim_max, want);
    if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) limit.rlim_cur = before;
  }
  return limit.rlim_cur == RLIM_INFINITY
             ? wanted
             : static_cast<std::size_t>(std::min(limit.rlim_cur, want));
}

Status LinuxSystem::WorkingFolder(std::string& path) const {
  std::unique_ptr<char, void (*)(void*)> current(::getcwd(nullptr, 0), &::free);
  if (!current) {
    return Status::SystemFailure(Subject("the working folder"),
                                 ErrnoCause(errno));
  }
  path = current.get();
  return Status::Ok();
}

const System& DefaultSystem() {
  static const auto& system = *new LinuxSystem;
  return system;
}

}  // namespace quorbel::platform
