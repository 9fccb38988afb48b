#pragma once

// Time zones and instants for tests of local wall-clock times.

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace quorbel::testing {

// Sets the process's time zone (TZ) for the life of the object.
class ScopedTimeZone {
 public:
  explicit ScopedTimeZone(const char* zone) {
    if (const char* old = std::getenv("TZ")) previous_ = old;
    ::setenv("TZ", zone, 1);
    ::tzset();
  }
  ~ScopedTimeZone() {
    if (previous_) {
      ::setenv("TZ", previous_->c_str(), 1);
    } else {
      ::unsetenv("TZ");
    }
    ::tzset();
  }
  ScopedTimeZone(const ScopedTimeZone&) = delete;
  ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

 private:
  std::optional<std::string> previous_;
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
