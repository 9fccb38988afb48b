#pragma once

// What a header holds that tells a user why it takes no stamp: the facts of
// the header's refusals (HeaderCode), and the look at a header that finds
// them.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "header/header_cards.h"

namespace quorbel {

// The keywords of the cards a stamp replaces.
inline constexpr std::string_view kTimeObsKeyword = "TIME-OBS";
inline constexpr std::string_view kDateObsKeyword = "DATE-OBS";

// A hint, for a user, at why a header takes no whole stamp: what it holds
// in place of what is missing.
enum class Hint {
  kNothingMore,
  kAllZeros,     // the header is zero bytes: the file may not be written yet
  kGzip,         // a compressed file under a FITS name
  kNotFits,      // the file does not begin as a FITS file does: no SIMPLE
                 // card first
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
  Hint hint = Hint::kNothingMore;
};

// True when the keyword field of `card` is `keyword` in any mix of case: FITS
// readers take keywords so (astropy, cfitsio), though this tool matches the
// cards it replaces exactly.
bool HasKeywordInAnyCase(const HeaderCard& card, std::string_view keyword);

// The value of a card for a user: a string without its quotes (a doubled
// quote within it read as one) and its trailing blanks, anything else up to
// its comment without the blanks around it; "?" for each byte that is not
// printable ASCII.
std::string ValueText(const HeaderCard& card);

// Where the header ended: at its end card (its record counted from 1, and
// its keyword where that is not just END), or after its records, which hold
// none.
void WhereTheHeaderEnds(const HeaderCards& header, HeaderFacts& facts);

// What a header that takes no whole stamp holds that tells a user why,
// where one of the cards it needs (`missing`, one or both) is not there: a
// file not yet written, a compressed file under a FITS name, a file that is
// no FITS file at all (where both cards are missing), the date and
// the time together in one DATE-OBS value, the keywords with underscores or
// in other letter case.
void WhatTheHeaderHolds(const HeaderCards& header,
                        const std::vector<std::string_view>& missing,
                        HeaderFacts& facts);

}  // namespace quorbel
