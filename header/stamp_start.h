#pragma once

// The time a stamp starts from: the file's modification time as its volume
// keeps it. An instant (UTC) is turned into the machine's local time; a
// wall-clock time a FAT or exFAT card holds is the clock of the PC or
// camera that wrote it, and is taken as it stands.

#include <chrono>

#include "platform/file_system.h"

namespace quorbel {

// How a run reads the times of a volume that keeps no zone.
enum class TimeReading {
  kWritersClock,  // the wall clock of the PC or camera that wrote the file
  kUtc,           // UTC, as Linux writes a FAT card, and exFAT with its
                  // offset set
};

// The reading a run takes unless the user chooses the other one: on FAT
// the writer's clock (Windows PCs and cameras write local time), on exFAT
// the system's UTC (Windows and Linux set each entry's offset).
TimeReading DefaultReading(platform::VolumeClock clock);

// Where a stamp starts: an instant, to be read in the machine's zone, or
// the wall-clock fields as a card holds them.
struct StampStart {
  bool wall_clock = false;
  std::chrono::sys_seconds instant{};   // where not wall_clock
  std::chrono::local_seconds fields{};  // where wall_clock
  bool operator==(const StampStart&) const = default;
};

// The start of the stamp of a file whose time the system reported as
// `reported`, on a volume that keeps times by `clock`, whose wall-clock
// times the system took to be at `clock_offset` east of UTC
// (VolumeKind::clock_offset), read as `reading` says:
//  - an instant volume: `reported`, whatever the reading;
//  - FAT: its stored fields, `reported` plus the offset, as the writer's
//    wall clock, or as UTC;
//  - exFAT: `reported` as the system's UTC (an entry with its offset set is
//    read right by the system), or its stored fields, `reported` plus the
//    offset, as the writer's wall clock (an entry a camera left without
//    one, which the system took to be at the offset).
StampStart StartOfStamp(platform::VolumeClock clock,
                        std::chrono::seconds clock_offset,
                        std::chrono::sys_seconds reported, TimeReading reading);

}  // namespace quorbel
