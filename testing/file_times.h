#pragma once

// A frame's observation time to the nanosecond, and a file's modification
// time as the system holds it, for tests that check that a time was kept,
// put back or never touched.

#include <time.h>

#include <string>

namespace quorbel::testing {

// 2011/11/20 21:40:30.123456789 in Japan (Asia/Tokyo), where the tests that
// use it run: a time with nanoseconds, as most cameras' files have; on
// Windows, which counts in 100 ns, 21:40:30.1234567.
inline constexpr const char* kObservedZone = "Asia/Tokyo";
#ifdef _WIN32
inline constexpr struct timespec kObserved = {1321792830, 123456700};
#else
inline constexpr struct timespec kObserved = {1321792830, 123456789};
#endif

// The modification time of the file at `path`; a failure to read it fails
// the test.
struct timespec ModifiedTime(const std::string& path);

// Sets the file's modification (and access) time to `time`.
void SetModifiedTime(const std::string& path, const struct timespec& time);

inline bool SameTime(const struct timespec& a, const struct timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// Gives the file at `path` the observation time; true while it holds it
// still, to the nanosecond (a run left it as it was, or put it back).
inline void SetObserved(const std::string& path) {
  SetModifiedTime(path, kObserved);
}
inline bool IsObserved(const std::string& path) {
  return SameTime(ModifiedTime(path), kObserved);
}

}  // namespace quorbel::testing
