#pragma once

// The header of one FITS file as a run of 80-byte records (cards), read up to
// the end card: the card layout, the records, the end card. Their write, the
// only code that changes the bytes of a FITS file, is written_header.h's.

#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "base/status.h"
#include "platform/file_system.h"

namespace quorbel {

// The header's refusals (see Code): what a header holds that stops a
// restamp (stamp.h). What its write meets is written_header.h's.
enum class HeaderCode {
  kNoHeader,  // shorter than one record
  kNoEndCard,
  kOutsideTheYears,
  kAlreadyRestamped,
  kAlreadyStampedSo,  // with the stamp its time gives: nothing to do
  kOtherUtCard,
  kContinuedCard,
  kNoTimeObs,
  kNoDateObs,
  kNeitherCard,
  kCutShortMoved,  // a cut-short restamp whose stamp the time no longer gives
  kPartOfStamp,
  kCount,
};
inline constexpr std::string_view kHeaderCodeNames[] = {
    "no-header",         "no-end-card",        "outside-the-years",
    "already-restamped", "already-stamped-so", "other-ut-card",
    "continued-card",    "no-time-obs",        "no-date-obs",
    "neither-card",      "cut-short-moved",    "part-of-stamp"};
static_assert(std::size(kHeaderCodeNames) ==
              static_cast<std::size_t>(HeaderCode::kCount));
inline constexpr CodeFamily kHeaderCodes{"header", kHeaderCodeNames};
constexpr const CodeFamily& FamilyOf(HeaderCode /*code*/) {
  return kHeaderCodes;
}

// The layout of a card, as the FITS standard gives it: an 8-column keyword,
// the value indicator "= " in columns 9 and 10, the value from column 11.
inline constexpr std::size_t kCardSize = 80;
inline constexpr std::size_t kKeywordSize = 8;
inline constexpr std::string_view kValueIndicator = "= ";
inline constexpr std::size_t kValueColumn =
    kKeywordSize + kValueIndicator.size();  // counted from 0
// Where the comment of the cards this tool writes begins ("/ " and the
// comment), counted from 0: the column they have always used.
inline constexpr std::size_t kCommentColumn = 31;
inline constexpr std::size_t kCommentMarkSize = 2;
// A header comes in blocks of 36 cards.
inline constexpr std::size_t kBlockSize = 2880;
inline constexpr std::size_t kCardsPerBlock = kBlockSize / kCardSize;
// The keyword of the card that ends a header; a card beginning with it, or
// with its title-case form, ends the header here.
inline constexpr std::string_view kEndKeyword = "END";
inline constexpr std::string_view kEndKeywordTitleCase = "End";
// A file with no end card among its first 500 records is refused.
inline constexpr std::size_t kMaxHeaderCards = 500;

// One record of exactly 80 raw bytes; no character conversion either way.
using HeaderCard = std::array<char, kCardSize>;

// The whole records of one file from the first on: slot i (from 0) holds the
// record at byte offset i * 80.
struct HeaderCards {
  std::vector<HeaderCard> cards;  // up to and including the end card
  bool ended = false;             // false: the file has no end card
};

// The card `keyword` = `value` / `comment`: the keyword in columns 1-8, the
// value from column 11, the comment from column 32, every other column
// blank. What does not fit in its columns is cut off, so the card is always
// exactly 80 columns. An empty comment leaves out the "/".
HeaderCard ComposeCard(std::string_view keyword, std::string_view value,
                       std::string_view comment);

// True when the keyword columns of `card` hold exactly `keyword`, padded
// with blanks.
bool HasKeyword(const HeaderCard& card, std::string_view keyword);

// Reads the whole records of an open file up to and including the first one
// that begins with "END" or "End". Refuses a file with more than 500 whole
// records and no end card among the first 500.
Status ReadHeaderCards(const platform::File& file, HeaderCards& header);

}  // namespace quorbel
