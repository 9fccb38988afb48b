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
#include "header/stamp_start.h"
#include "platform/system.h"

namespace quorbel {

// What a header holds that tells why it takes no whole stamp.
enum class Held {
  kNothingMore,
  kAllZeros,     // the header is zero bytes: the file may not be written yet
  kGzip,         // a compressed file under a FITS name
  kOtherCase,    // `keyword` is one the tool takes, in other letter case
  kUnderscores,  // `keyword` (and `second_keyword`) with "_" for "-"
  kDateAndTime,  // the DATE-OBS card at `record` holds the date and the time
                 // together, `value`
};

// The facts of the codes of what a header holds (kNoTimeObs, kOtherUtCard,
// ...): each uses the few it names.
struct HeaderFacts {
  // A header record (counted from 1) and a keyword and value it holds.
  std::size_t record = 0;
  std::string keyword{};
  std::string second_keyword{};
  std::string value{};
  // Where the header ended: at its end card (`ended`, with the card's record
  // and its keyword where that is not just END), or after `records` records
  // with no end card.
  bool ended = false;
  std::size_t end_record = 0;
  std::string end_keyword{};
  std::size_t records = 0;
  Held held = Held::kNothingMore;
};

// A wall-clock time of the machine's time zone, to the second, and that
// zone's offset from UTC at that moment.
struct Stamp {
  std::chrono::year_month_day date;
  std::chrono::hh_mm_ss<std::chrono::seconds> time;
  std::chrono::seconds offset{0};
};

// The number at the beginning of `text`: blanks, tabs and line feeds are
// ignored wherever they stand; then an optional sign, digits, and an optional
// point with further digits. Only "." separates decimals, whatever the locale;
// exponents and radix prefixes are not read. A text that starts with no number
// gives 0; a number too large for a double gives an infinity. Linear time.
double ParseLeadingNumber(std::string_view text);
// False when `text` starts with no number, so that ParseLeadingNumber reads
// it as 0 whatever it holds.
bool StartsWithNumber(std::string_view text);

// The seconds to subtract, read once from what was typed, for the plan, the
// run and what they say.
struct Subtraction {
  std::string text;    // as typed
  double seconds = 0;  // as ParseLeadingNumber reads it
  bool number = true;  // false where the text starts with no number
};
Subtraction ReadSubtraction(std::string_view text);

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
};

// Plans the stamp `stamp` (the one the file's time gives now) into the
// header, and gives the cards to write:
//  - a header that can take the whole stamp gets it: one that holds at
//    least one record, no card of this tool's own, and, before its end card,
//    at least one DATE-OBS card and at least one TIME-OBS card, no UT card
//    (this tool's UT card stands where TIME-OBS stood, and two UT cards
//    would leave readers to pick one), and neither card's value continued
//    on a CONTINUE card (the continuation would stay joined to the new
//    value). A stamp of half the cards would record the date or the time of
//    day nowhere, since the write moves the file's time;
//  - a restamp a crash cut short, that is this tool's records (whole, or
//    cut at a 512-byte sector of the file) beside DATE-OBS or TIME-OBS cards
//    it had yet to replace, is completed when its records are this very
//    stamp (the time has not moved).
// Anything else is refused with the reason, for a user: a stamp written
// whole before, a cut-short one whose stamp the time no longer gives, and
// what is missing from a header or in the way of a whole stamp, with where
// the header ended.
PlannedCards PlanStamp(const HeaderCards& header, const Stamp& stamp);

// The record of `new_cards` to write first, where `old_cards` held other
// cards: the first new UT card. Should a crash cut the write short, the time
// to the second is the part of a stamp that tells the next run most surely
// whether the file's time has moved.
std::size_t LeadRecord(const std::vector<HeaderCard>& old_cards,
                       const std::vector<HeaderCard>& new_cards);

// What a header holds of the observation time now, for a user to compare
// with a new stamp: the values of its first DATE-OBS card and of its first
// TIME-OBS card (or this tool's UT card, where no TIME-OBS card is left),
// without their quotes; empty where it holds no such card. A byte that is not
// printable ASCII shows as "?".
struct HeldTime {
  std::string date;
  std::string time;
};
HeldTime HeldObservationTime(const HeaderCards& header);

}  // namespace quorbel
