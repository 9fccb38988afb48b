#pragma once

// Time zones and instants for tests of local wall-clock times.

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/system.h"
#include "testing/memory_file_system.h"

namespace quorbel::testing {

// Sets the process's time zone (TZ) for the life of the object.
#ifdef _WIN32
// Whether Windows is set to the zone `zone` names ("Asia/Tokyo"), among
// the zones the tests use.
bool WindowsZoneIs(const char* zone);
#endif

// On Windows the C library's zone only: Windows' own, which the machine's
// local time follows, is the system's setting (under Wine, TZ as it
// starts).
class ScopedTimeZone {
 public:
  explicit ScopedTimeZone(const char* zone) {
    if (const char* old = std::getenv("TZ")) previous_ = old;
    Set(zone);
#ifdef _WIN32
    follows_ = WindowsZoneIs(zone);
#endif
  }
  ~ScopedTimeZone() { Set(previous_ ? previous_->c_str() : nullptr); }
  // Whether the machine's local time now is the zone's: always on Linux; on
  // Windows only where Windows is set to it, else the test is skipped.
  bool machine_follows() const { return follows_; }
  ScopedTimeZone(const ScopedTimeZone&) = delete;
  ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

 private:
  static void Set(const char* zone) {
#ifdef _WIN32
    ::_putenv_s("TZ", zone != nullptr ? zone : "");
    ::_tzset();
#else
    if (zone != nullptr) {
      ::setenv("TZ", zone, 1);
    } else {
      ::unsetenv("TZ");
    }
    ::tzset();
#endif
  }

  std::optional<std::string> previous_;
  bool follows_ = true;
};

// The name the machine gives Japan's zone (Asia/Tokyo) in a plan.
#ifdef _WIN32
inline constexpr const char* kTokyoZoneName = "Tokyo Standard Time";
#else
inline constexpr const char* kTokyoZoneName = "Asia/Tokyo";
#endif

// The machine, but for its time zone: one of a fixed offset from UTC and no
// daylight saving, named `name`, whatever TZ says. Handed to what stamps
// files where a test wants a zone of its own.
class FixedZoneSystem final : public platform::System {
 public:
  FixedZoneSystem(std::chrono::seconds offset, std::string name)
      : zone_(NewMemorySystem({}, offset, std::move(name))) {}

  std::chrono::sys_seconds Now() const override { return machine_.Now(); }
  bool LocalTimeOf(std::chrono::sys_seconds instant,
                   std::chrono::local_seconds& local) const override {
    return zone_->LocalTimeOf(instant, local);
  }
  std::string LocalTimeZoneName(
      std::chrono::sys_seconds instant) const override {
    return zone_->LocalTimeZoneName(instant);
  }
  std::size_t RaiseOpenFileLimit(std::size_t wanted) const override {
    return machine_.RaiseOpenFileLimit(wanted);
  }
  Status WorkingFolder(std::string& path) const override {
    return machine_.WorkingFolder(path);
  }
  std::string VolumeSourceOf(const std::string& path) const override {
    return machine_.VolumeSourceOf(path);
  }
  std::vector<platform::MountedVolume> UserVolumes() const override {
    return machine_.UserVolumes();
  }
  const platform::PathSyntax& paths() const override {
    return machine_.paths();
  }

 private:
  const platform::System& machine_ = platform::DefaultSystem();
  // The zone, of a machine in memory.
  std::unique_ptr<platform::System> zone_;
};

// Seconds since 1970-01-01 00:00:00 UTC of a Universal Time.
inline std::int64_t UtcSeconds(int year, unsigned month, unsigned day,
                               std::int64_t hour, std::int64_t minute,
                               std::int64_t second) {
  using namespace std::chrono;
  const sys_days date = std::chrono::year{year} / std::chrono::month{month} /
                        std::chrono::day{day};
  return date.time_since_epoch().count() * std::int64_t{86400} + hour * 3600 +
         minute * 60 + second;
}

}  // namespace quorbel::testing
