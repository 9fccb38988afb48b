#include "header/stamp_start.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>

#include "header/stamp.h"
#include "testing/time_zone.h"

namespace quorbel {
namespace {

using namespace std::chrono;
using platform::VolumeClock;
using testing::UtcSeconds;

constexpr hours kTokyo{9};
constexpr hours kNewYorkWinter{-5};
constexpr hours kNewYorkSummer{-4};

// A frame written at 21:40:30 on a PC's or camera's wall clock, stored as
// each volume and writer store it, read back as each system reports it,
// and stamped with 16 s subtracted in the machine's zone (a fixed offset:
// the zone matters only where a reading is UTC). Wanted everywhere: the
// writer's 21:40:14 on the day it wrote, or for a reading that is wrong for
// the card, what that reading gives.
struct StartCase {
  const char* what;
  VolumeClock clock;
  TimeReading reading;
  seconds clock_offset;   // the offset the system took the fields to be at
  std::int64_t reported;  // the instant the system reports
  seconds zone;           // the machine's zone, east of UTC
  const char* expected;   // "yyyy/mm/dd hh:mm:ss"
};

std::string Shown(const Stamp& stamp) {
  char text[64];
  std::snprintf(text, sizeof text, "%04d/%02u/%02u %02ld:%02ld:%02ld",
                static_cast<int>(stamp.date.year()),
                static_cast<unsigned>(stamp.date.month()),
                static_cast<unsigned>(stamp.date.day()),
                static_cast<long>(stamp.time.hours().count()),
                static_cast<long>(stamp.time.minutes().count()),
                static_cast<long>(stamp.time.seconds().count()));
  return text;
}

TEST(StartOfStampTest, ReadsEachVolumesTimesAsItsWriterStoredThem) {
  constexpr auto kWriters = TimeReading::kWritersClock;
  constexpr auto kUtc = TimeReading::kUtc;
  // The wall clock's fields, 2024/07/10 21:40:30, as if they were UTC.
  const std::int64_t july = UtcSeconds(2024, 7, 10, 21, 40, 30);
  const std::int64_t january = UtcSeconds(2024, 1, 10, 21, 40, 30);
  // The day New York's clocks went forward, in the evening.
  const std::int64_t spring = UtcSeconds(2024, 3, 10, 21, 40, 30);
  const std::int64_t hour = 3600;
  const StartCase kCases[] = {
      // Linux, vfat: the kernel took the fields to be at its zone (sys_tz)
      // or at the mount's tz=UTC or time_offset=.
      {"FAT, sys_tz 0 (udisks2's mount, a UTC hardware clock), in Tokyo",
       VolumeClock::kWallClock, kWriters, seconds{0}, july, kTokyo,
       "2024/07/10 21:40:14"},
      {"FAT, the same in New York", VolumeClock::kWallClock, kWriters,
       seconds{0}, july, kNewYorkSummer, "2024/07/10 21:40:14"},
      {"FAT, sys_tz -540 (a hardware clock on Tokyo's time)",
       VolumeClock::kWallClock, kWriters, kTokyo, july - 9 * hour, kTokyo,
       "2024/07/10 21:40:14"},
      {"FAT, sys_tz 300 (a hardware clock on New York's winter time)",
       VolumeClock::kWallClock, kWriters, kNewYorkWinter, july + 5 * hour,
       kNewYorkSummer, "2024/07/10 21:40:14"},
      {"FAT, time_offset=540", VolumeClock::kWallClock, kWriters, kTokyo,
       july - 9 * hour, seconds{0}, "2024/07/10 21:40:14"},
      {"FAT, the day New York's clocks went forward", VolumeClock::kWallClock,
       kWriters, seconds{0}, spring, kNewYorkSummer, "2024/03/10 21:40:14"},
      {"FAT that Linux wrote in UTC (12:40:30), read as UTC in Tokyo",
       VolumeClock::kWallClock, kUtc, seconds{0}, july - 9 * hour, kTokyo,
       "2024/07/10 21:40:14"},
      {"FAT that Linux wrote in UTC, read as UTC where sys_tz is -540",
       VolumeClock::kWallClock, kUtc, kTokyo, july - 18 * hour, kTokyo,
       "2024/07/10 21:40:14"},
      {"FAT that Linux wrote in UTC, tz=UTC, read as UTC in New York",
       VolumeClock::kWallClock, kUtc, seconds{0}, july + 4 * hour,
       kNewYorkSummer, "2024/07/10 21:40:14"},
      {"FAT a camera wrote, read as UTC: the zone's offset too late",
       VolumeClock::kWallClock, kUtc, seconds{0}, july, kTokyo,
       "2024/07/11 06:40:14"},
      // Windows, FAT: Windows took the fields to be at the zone's offset of
      // today, not of the file's date.
      {"Windows, New York, a July frame restamped in January",
       VolumeClock::kWallClock, kWriters, kNewYorkWinter, july + 5 * hour,
       kNewYorkWinter, "2024/07/10 21:40:14"},
      {"Windows, New York, a January frame restamped in July",
       VolumeClock::kWallClock, kWriters, kNewYorkSummer, january + 4 * hour,
       kNewYorkSummer, "2024/01/10 21:40:14"},
      {"Windows, Tokyo", VolumeClock::kWallClock, kWriters, kTokyo,
       july - 9 * hour, kTokyo, "2024/07/10 21:40:14"},
      // exFAT: an entry with its offset set is read right by the system; a
      // camera's without one was taken to be at the mount's time_offset
      // (0 under udisks2).
      {"exFAT that Windows wrote in Tokyo (offset set), as UTC",
       VolumeClock::kExfat, kUtc, seconds{0}, july - 9 * hour, kTokyo,
       "2024/07/10 21:40:14"},
      {"exFAT that Windows wrote in New York in July, as UTC",
       VolumeClock::kExfat, kUtc, seconds{0}, july + 4 * hour, kNewYorkSummer,
       "2024/07/10 21:40:14"},
      {"exFAT a camera wrote (no offset), as its clock", VolumeClock::kExfat,
       kWriters, seconds{0}, july, kTokyo, "2024/07/10 21:40:14"},
      {"exFAT a camera wrote, mounted time_offset=-300, as its clock",
       VolumeClock::kExfat, kWriters, kNewYorkWinter, january + 5 * hour,
       kNewYorkWinter, "2024/01/10 21:40:14"},
      {"exFAT a camera wrote, as UTC: the zone's offset too late",
       VolumeClock::kExfat, kUtc, seconds{0}, july, kTokyo,
       "2024/07/11 06:40:14"},
      // An instant: NTFS, ext4, shares, whatever the reading.
      {"NTFS in Tokyo", VolumeClock::kUtc, kUtc, seconds{0}, july - 9 * hour,
       kTokyo, "2024/07/10 21:40:14"},
      {"ext4 in New York, the writer's reading asked", VolumeClock::kUtc,
       kWriters, kTokyo, july + 4 * hour, kNewYorkSummer,
       "2024/07/10 21:40:14"},
  };
  for (const StartCase& c : kCases) {
    SCOPED_TRACE(c.what);
    const testing::FixedZoneSystem zone(c.zone, "zone");
    const StampStart start = StartOfStamp(
        c.clock, c.clock_offset, sys_seconds{seconds{c.reported}}, c.reading);
    Stamp stamp;
    ASSERT_TRUE(ComputeStamp(start, 16, zone, stamp).ok());
    EXPECT_EQ(Shown(stamp), c.expected);
  }
}

TEST(StartOfStampTest, FatIsReadAsItsWritersClockAndExfatAsUtcUnlessChosen) {
  EXPECT_EQ(DefaultReading(VolumeClock::kWallClock),
            TimeReading::kWritersClock);
  EXPECT_EQ(DefaultReading(VolumeClock::kExfat), TimeReading::kUtc);
  EXPECT_EQ(DefaultReading(VolumeClock::kUtc), TimeReading::kUtc);
}

// A card's wall clock keeps no zone: the subtraction is made on its fields,
// rounded as on an instant, and borrows across midnight and the month.
TEST(StartOfStampTest, SubtractsOnAWallClocksFields) {
  const struct {
    std::int64_t fields;
    double subtract;
    const char* expected;
  } kCases[] = {
      {UtcSeconds(2024, 7, 1, 0, 0, 5), 16, "2024/06/30 23:59:49"},
      {UtcSeconds(2024, 7, 10, 21, 40, 30), 16.5, "2024/07/10 21:40:14"},
      {UtcSeconds(2024, 7, 10, 21, 40, 30), -30, "2024/07/10 21:41:00"},
  };
  const testing::FixedZoneSystem zone(hours{9}, "zone");
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.expected);
    Stamp stamp;
    ASSERT_TRUE(
        ComputeStamp(StampStart{.wall_clock = true,
                                .fields = local_seconds{seconds{c.fields}}},
                     c.subtract, zone, stamp)
            .ok());
    EXPECT_EQ(Shown(stamp), c.expected);
    EXPECT_EQ(stamp.offset, seconds{0});
  }
  Stamp stamp;
  EXPECT_FALSE(
      ComputeStamp(StampStart{.wall_clock = true}, 1e300, zone, stamp).ok());
}

}  // namespace
}  // namespace quorbel
