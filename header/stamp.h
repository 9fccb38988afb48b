#pragma once

// The observation stamp: a file's modification time less the subtraction
// time, written into the header as a DATE-OBS card and a UT card in place of
// the DATE-OBS and TIME-OBS cards.

#include <cstdint>
#include <optional>
#include <string_view>

#include "header/header_cards.h"
#include "platform/file_system.h"

namespace quorbel {

// A wall-clock time on the proleptic Gregorian calendar, field by field.
struct StampFields {
  double year = 0;
  double month = 0;
  double day = 0;
  double hour = 0;
  double minute = 0;
  double second = 0;
};

StampFields FieldsFromLocalTime(const platform::LocalTime& time);

// The number at the beginning of `text`: blanks, tabs and line feeds are
// ignored wherever they stand; then an optional sign, digits, and an optional
// point with further digits. Only "." separates decimals, whatever the locale;
// exponents and radix prefixes are not read. A text that starts with no number
// gives 0; a number too large for a double gives an infinity. Linear time.
double ParseLeadingNumber(std::string_view text);

// The stamp of a file last modified at `file_seconds` (whole seconds since
// 1970-01-01 00:00:00 UTC): that instant less `subtract_seconds`, rounded
// once to the nearest whole second (halves to the later second), as the
// wall-clock time of the machine's time zone. Empty when the subtraction is
// not a number or the stamp's year falls outside 0000-9999.
std::optional<StampFields> ComputeStamp(std::int64_t file_seconds,
                                        double subtract_seconds);

// The two cards, exactly 80 columns, for a stamp made by ComputeStamp.
HeaderCard MakeTimeCard(const StampFields& stamp);
HeaderCard MakeDateCard(const StampFields& stamp);

// Replaces, among slots 1 to the stop slot, every card whose keyword is
// exactly TIME-OBS by the UT card and every card whose keyword is exactly
// DATE-OBS by the DATE-OBS card. Every other card stays byte for byte.
void RestampCards(HeaderCards& header, const StampFields& stamp);

// True when a card before the end card is a DATE-OBS or a UT card in exactly
// the form MakeDateCard or MakeTimeCard gives, whatever its value: the file
// was restamped before, and its modification time has moved since.
bool HoldsOwnStampCard(const HeaderCards& header);

}  // namespace quorbel
