#pragma once

// The observation stamp: a file's modification time less the subtraction
// time, written into the header as a DATE-OBS card and a UT card in place of
// the DATE-OBS and TIME-OBS cards.

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "base/status.h"
#include "header/header_cards.h"
#include "header/header_facts.h"
#include "header/stamp_start.h"
#include "platform/system.h"

namespace quorbel {

// A wall-clock time of the machine's time zone, to the second, and that
// zone's offset from UTC at that moment.
struct Stamp {
  std::chrono::year_month_day date;
  std::chrono::hh_mm_ss<std::chrono::seconds> time;
  std::chrono::seconds offset{0};
};

// The stamp of a file last modified at `file_time`, a whole second (the file
// time's fraction is dropped, not rounded): that instant less
// `subtract_seconds`, the result rounded to the nearest whole second (halves
// to the later second), as the wall-clock time of the time zone of `system`.
// Refused as "outside the years 0000 to 9999" when the stamp's year falls
// outside them, and so when the subtraction is infinite or not a number.
Status ComputeStamp(std::chrono::sys_seconds file_time, double subtract_seconds,
                    const platform::System& system, Stamp& stamp);
// The same from where the stamp starts (StartOfStamp): an instant as above;
// a card's wall-clock fields less `subtract_seconds`, rounded alike, as they
// stand, with no zone and so no change of the clocks between (the stamp's
// offset is 0).
Status ComputeStamp(const StampStart& start, double subtract_seconds,
                    const platform::System& system, Stamp& stamp);

// The two cards of a stamp:
//   UT      = 'hh:mm:ss'           / TIME OF START (ASSUMES PC CLOCK)
//   DATE-OBS= 'yyyy/mm/dd'         / DATE OF START (ASSUMES PC CLOCK)
HeaderCard MakeTimeCard(const Stamp& stamp);
HeaderCard MakeDateCard(const Stamp& stamp);

// The cards a stamp gives a header, or why it gives none.
struct PlannedCards {
  Status status = Status::Ok();
  std::vector<HeaderCard> cards;  // where ok: the header to write
  bool completing = false;        // where ok: a restamp a crash cut short is
                                  // completed
  // Where ok: the record to write first, the first new UT card: should a
  // crash cut the write short, the time to the second tells the next run
  // most surely whether the file's time has moved.
  std::size_t lead = 0;
};

// Plans `stamp` (the one the file's time gives now) into the header: every
// TIME-OBS card becomes the UT card and every DATE-OBS card the DATE-OBS
// card, where the header can take the whole stamp; or a restamp a crash cut
// short (this tool's records, whole or cut at a sector, beside cards it had
// yet to replace) is completed, where its records are this very stamp.
// Anything else is refused with the reason, for a user.
PlannedCards PlanStamp(const HeaderCards& header, const Stamp& stamp);

// What a header holds of the observation time now, for a user to compare
// with a new stamp: the values of its first DATE-OBS card and of its first
// TIME-OBS card (or this tool's UT card, where no TIME-OBS card is left),
// without their quotes; empty where it holds no such card. A byte that is not
// printable ASCII shows as "?".
struct RecordedTime {
  std::string date;
  std::string time;
};
RecordedTime RecordedObservationTime(const HeaderCards& header);

}  // namespace quorbel
