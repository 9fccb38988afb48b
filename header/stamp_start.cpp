/*
 * Turns the time the system reported for a file into an instant or into bare wall-clock fields,
 * adding back the offset the system had subtracted where the volume's clock and the reading call
 * for it.
 */
#include "header/stamp_start.h"

namespace quorbel {

using platform::VolumeClock;

TimeReading DefaultReading(VolumeClock clock) {
  return clock == VolumeClock::kWallClock ? TimeReading::kWritersClock
                                          : TimeReading::kUtc;
}

StampStart StartOfStamp(VolumeClock clock, std::chrono::seconds clock_offset,
                        std::chrono::sys_seconds reported,
                        TimeReading reading) {
  // The fields as the volume stores them: the system subtracted the offset
  // to report them as an instant.
  const std::chrono::seconds stored =
      reported.time_since_epoch() + clock_offset;
  switch (clock) {
    case VolumeClock::kUtc:
      break;
    case VolumeClock::kWallClock:
      if (reading == TimeReading::kUtc) {
        return StampStart{.instant = std::chrono::sys_seconds{stored}};
      }
      return StampStart{.wall_clock = true,
                        .fields = std::chrono::local_seconds{stored}};
    // Only the writer's reading needs the offset added back: as UTC, an exFAT time breaks out to
    // the last return and goes on as reported, like an instant volume's.
    case VolumeClock::kExfat:
      if (reading == TimeReading::kWritersClock) {
        return StampStart{.wall_clock = true,
                          .fields = std::chrono::local_seconds{stored}};
      }
      break;
  }
  return StampStart{.instant = reported};
}

}  // namespace quorbel
