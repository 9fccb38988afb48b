#pragma once

// A file's time as Windows counts it, in 100 ns from 1601, and as the
// layers above hold it (FileTime), both ways and exactly.

#include <windows.h>

#include <chrono>
#include <cstdint>

#include "platform/file_system.h"

namespace quorbel::platform {

inline constexpr std::int64_t kNanosecondsPerTick = 100;
inline constexpr std::int64_t kTicksPerSecond = 10'000'000;
inline constexpr std::int64_t kSecondsBefore1970 = 11'644'473'600;

// The time `ticks` (100 ns from 1601) stands for.
inline FileTime TimeOfTicks(std::int64_t ticks) {
  std::int64_t seconds = ticks / kTicksPerSecond;
  std::int64_t rest = ticks % kTicksPerSecond;
  if (rest < 0) {
    rest += kTicksPerSecond;
    --seconds;
  }
  return FileTime{std::chrono::sys_seconds{
                      std::chrono::seconds{seconds - kSecondsBefore1970}},
                  static_cast<long>(rest * kNanosecondsPerTick)};
}

inline FileTime TimeOfTicks(const FILETIME& ticks) {
  constexpr int kDwordBits = 32;
  return TimeOfTicks(static_cast<std::int64_t>(
      (std::uint64_t{ticks.dwHighDateTime} << kDwordBits) |
      ticks.dwLowDateTime));
}

// `time` as Windows counts it; false for a time it cannot hold (before
// 1601, or past 30828).
inline bool TicksOf(const FileTime& time, FILETIME& ticks) {
  constexpr int kDwordBits = 32;
  const std::int64_t seconds =
      time.seconds.time_since_epoch().count() + kSecondsBefore1970;
  if (seconds < 0 || seconds > INT64_MAX / kTicksPerSecond - 1) return false;
  const auto count = static_cast<std::uint64_t>(
      seconds * kTicksPerSecond + time.nanoseconds / kNanosecondsPerTick);
  ticks.dwLowDateTime = static_cast<DWORD>(count & UINT32_MAX);
  ticks.dwHighDateTime = static_cast<DWORD>(count >> kDwordBits);
  return true;
}

}  // namespace quorbel::platform
