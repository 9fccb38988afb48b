#include "header/stamp.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "platform/file_system.h"
#include "platform/system.h"

namespace quorbel {
namespace {

using namespace std::chrono;

constexpr std::string_view kTimeObsKeyword = "TIME-OBS";
constexpr std::string_view kDateObsKeyword = "DATE-OBS";
constexpr std::string_view kUtKeyword = "UT";
constexpr std::string_view kContinueKeyword = "CONTINUE";

// The form of a card this tool writes: its keyword, the width of its value
// between the quotes, and its comment. A header holding a card of either
// form was written by this tool.
struct StampCardForm {
  std::string_view keyword;
  std::size_t width;
  std::string_view comment;
  std::string_view replaces;  // the keyword of the cards it stands for
};
constexpr StampCardForm kTimeCardForm = {
    "UT", 8, "TIME OF START (ASSUMES PC CLOCK)", "TIME-OBS"};
constexpr StampCardForm kDateCardForm = {
    "DATE-OBS", 10, "DATE OF START (ASSUMES PC CLOCK)", "DATE-OBS"};

// A card of `form` holding `value` as a FITS string, between quotes.
HeaderCard StampCard(const StampCardForm& form, std::string_view value) {
  std::string quoted = "'";
  quoted += value;
  quoted += '\'';
  return ComposeCard(form.keyword, quoted, form.comment);
}

// True when `card` is a card of `form` (whose card with a blank value is
// `blank`), whatever its value.
bool HasForm(const HeaderCard& card, const StampCardForm& form,
             const HeaderCard& blank) {
  const auto value_begin = static_cast<std::ptrdiff_t>(kValueColumn + 1);
  const auto value_end = value_begin + static_cast<std::ptrdiff_t>(form.width);
  return std::equal(card.begin(), card.begin() + value_begin, blank.begin()) &&
         std::equal(card.begin() + value_end, card.end(),
                    blank.begin() + value_end);
}

// True when `card` is a card of `form`, whatever its value. Every card of
// every file is checked: the blank forms are made once.
bool IsOwnCard(const HeaderCard& card, const StampCardForm& form) {
  static const HeaderCard kTimeBlank =
      StampCard(kTimeCardForm, std::string(kTimeCardForm.width, ' '));
  static const HeaderCard kDateBlank =
      StampCard(kDateCardForm, std::string(kDateCardForm.width, ' '));
  return HasForm(card, form, &form == &kTimeCardForm ? kTimeBlank : kDateBlank);
}

// The value of a card of `form`, without its quotes.
std::string ValueOf(const HeaderCard& card, const StampCardForm& form) {
  return std::string(card.data() + kValueColumn + 1, form.width);
}

// A disk writes whole sectors, so a crash can cut a write of records only
// where the file's bytes cross a multiple of this.
constexpr std::size_t kSectorSize = 512;

// True when the record in `slot` is `ours` cut at a sector: its part before
// the sector's edge is ours and the part after is not, or the other way
// round. The part that is ours must hold the whole value or the whole
// comment, so that no other card passes for it; a part before the edge
// that holds only the start of the value will do when `short_head` allows
// it. A part before the edge that is not ours is the start of the card ours
// stands for, and holds its keyword.
bool IsCutRecord(const HeaderCard& card, std::size_t slot,
                 const StampCardForm& form, const HeaderCard& ours,
                 bool short_head) {
  const std::size_t start = slot * kCardSize;
  const std::size_t edge = (start / kSectorSize + 1) * kSectorSize - start;
  if (edge >= kCardSize || card == ours) return false;
  const auto at = static_cast<std::ptrdiff_t>(edge);
  const std::size_t value_end = kValueColumn + 2 + form.width;  // the quotes
  const std::size_t comment_text = kCommentColumn + kCommentMarkSize;
  const bool head_ours =
      (edge >= value_end || (short_head && edge > kValueColumn + 1)) &&
      std::equal(card.begin(), card.begin() + at, ours.begin());
  const bool tail_ours =
      edge <= comment_text && HasKeyword(card, form.replaces) &&
      std::equal(card.begin() + at, card.end(), ours.begin() + at);
  return head_ours || tail_ours;
}

// `value` in exactly `width` decimal digits, with leading zeros.
std::string Digits(long long value, std::size_t width) {
  constexpr int kBase = 10;
  std::string text(width, '0');
  for (std::size_t i = width; i > 0 && value > 0; --i, value /= kBase) {
    text[i - 1] = static_cast<char>('0' + value % kBase);
  }
  return text;
}

// The years a stamp's four digits can hold.
constexpr year kFirstYear{0};
constexpr year kLastYear{9999};

Status OutsideTheYears() {
  return Status::Failure(HeaderCode::kOutsideTheYears);
}

char Upper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// True when the keyword field of `card` is `keyword` in any mix of case: FITS
// readers take keywords so (astropy, cfitsio), though this tool matches the
// cards it replaces exactly.
bool HasKeywordInAnyCase(const HeaderCard& card, std::string_view keyword) {
  HeaderCard upper = card;
  std::transform(card.begin(), card.begin() + kKeywordSize, upper.begin(),
                 Upper);
  return HasKeyword(upper, keyword);
}

// `text` without its trailing blanks, "?" for each byte that is not
// printable ASCII, for a user to read.
std::string Readable(std::string text) {
  text.erase(text.find_last_not_of(' ') + 1);
  for (char& c : text) {
    if (c < ' ' || c > '~') c = '?';
  }
  return text;
}

// The value of a card for a user: a string without its quotes (a doubled
// quote within it read as one) and its trailing blanks, anything else up to
// its comment without the blanks around it; "?" for each byte that is not
// printable ASCII.
std::string ValueText(const HeaderCard& card) {
  std::string_view field(card.data() + kValueColumn,
                         card.size() - kValueColumn);
  std::string value;
  const std::size_t start = field.find_first_not_of(' ');
  if (start != std::string_view::npos && field[start] == '\'') {
    for (std::size_t i = start + 1; i < field.size(); ++i) {
      if (field[i] == '\'') {
        if (i + 1 < field.size() && field[i + 1] == '\'') {
          ++i;
        } else {
          break;
        }
      }
      value += field[i];
    }
  } else {
    value = field.substr(0, field.find('/'));
    value.erase(0, value.find_first_not_of(' '));
  }
  return Readable(std::move(value));
}

// The keyword of `card` as it stands, without its trailing blanks; "?" for
// each byte that is not printable ASCII.
std::string KeywordText(const HeaderCard& card) {
  return Readable(std::string(card.begin(), card.begin() + kKeywordSize));
}

// Where the header ended: at its end card (its record counted from 1, and
// its keyword where that is not just END), or after its records, which hold
// none.
void WhereTheHeaderEnds(const HeaderCards& header, HeaderFacts& facts) {
  facts.ended = header.ended;
  facts.records = header.cards.size();
  if (!header.ended) return;
  facts.end_record = header.cards.size();
  if (std::string keyword = KeywordText(header.cards.back());
      keyword != kEndKeyword) {
    facts.end_keyword = std::move(keyword);
  }
}

// The keyword a capture program writes in place of `keyword` (DATE_OBS for
// DATE-OBS): a FITS keyword holds no "_" where the standard has "-".
std::string WithUnderscore(std::string_view keyword) {
  std::string underscored(keyword);
  std::replace(underscored.begin(), underscored.end(), '-', '_');
  return underscored;
}

// True when every record of the header is zeros: a file not yet written.
bool IsAllZeros(const HeaderCards& header) {
  return std::all_of(header.cards.begin(), header.cards.end(),
                     [](const HeaderCard& card) {
                       return std::all_of(card.begin(), card.end(),
                                          [](char c) { return c == '\0'; });
                     });
}

bool IsGzip(const HeaderCards& header) {
  constexpr std::string_view kGzipMagic = "\x1f\x8b";
  return std::string_view(header.cards.front().data(), kGzipMagic.size()) ==
         kGzipMagic;
}

// Where the first DATE-OBS card holds the date and the time together, as
// FITS writes a date with its time (yyyy-mm-ddThh:mm:ss[.sss]): says so in
// `facts`, and true.
bool FindDateAndTime(const HeaderCards& header, HeaderFacts& facts) {
  const auto date = std::find_if(
      header.cards.begin(), header.cards.end(),
      [](const HeaderCard& card) { return HasKeyword(card, kDateObsKeyword); });
  if (date == header.cards.end()) return false;
  const std::string value = ValueText(*date);
  constexpr std::size_t kDateLength = 10;
  if (value.size() <= kDateLength + 1 || value[kDateLength] != 'T') {
    return false;
  }
  facts.held = Held::kDateAndTime;
  facts.record = static_cast<std::size_t>(date - header.cards.begin()) + 1;
  facts.value = value;
  return true;
}

// Where the header holds the `missing` keywords with an underscore in
// place of the hyphen: says which in `facts`, and true.
bool FindUnderscored(const HeaderCards& header,
                     const std::vector<std::string_view>& missing,
                     HeaderFacts& facts) {
  std::vector<std::string> found;
  for (const std::string_view keyword : missing) {
    const std::string underscored = WithUnderscore(keyword);
    if (std::any_of(header.cards.begin(), header.cards.end(),
                    [&](const HeaderCard& card) {
                      return HasKeyword(card, underscored);
                    })) {
      found.push_back(underscored);
    }
  }
  if (found.empty()) return false;
  facts.held = Held::kUnderscores;
  facts.keyword = found.front();
  if (found.size() > 1) facts.second_keyword = found.back();
  return true;
}

// Where a card holds one of the `missing` keywords in other letter case:
// says which in `facts`.
void FindOtherCase(const HeaderCards& header,
                   const std::vector<std::string_view>& missing,
                   HeaderFacts& facts) {
  for (const HeaderCard& card : header.cards) {
    for (const std::string_view keyword : missing) {
      if (HasKeywordInAnyCase(card, keyword)) {
        facts.held = Held::kOtherCase;
        facts.keyword = KeywordText(card);
        return;
      }
    }
  }
}

// What a header that takes no whole stamp holds that tells a user why,
// where one of the cards it needs (`missing`, one or both) is not there: a
// file not yet written, a compressed file under a FITS name, the date and
// the time together in one DATE-OBS value, the keywords with underscores or
// in other letter case.
void WhatTheHeaderHolds(const HeaderCards& header,
                        const std::vector<std::string_view>& missing,
                        HeaderFacts& facts) {
  const bool both_missing = missing.size() == 2;
  if (both_missing && IsAllZeros(header)) {
    facts.held = Held::kAllZeros;
  } else if (both_missing && IsGzip(header)) {
    facts.held = Held::kGzip;
  } else if (missing.size() == 1 && missing.front() == kTimeObsKeyword &&
             FindDateAndTime(header, facts)) {
    return;
  } else if (!FindUnderscored(header, missing, facts)) {
    FindOtherCase(header, missing, facts);
  }
}

bool IsIgnoredInNumber(char c) { return c == ' ' || c == '\t' || c == '\n'; }

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The number at the beginning of `text`, as ParseLeadingNumber reads it, and
// whether there was one.
struct LeadingNumber {
  double value = 0.0;
  bool found = false;
};

LeadingNumber ReadLeadingNumber(std::string_view text) {
  std::size_t i = 0;
  const auto skip_ignored = [&] {
    while (i < text.size() && IsIgnoredInNumber(text[i])) ++i;
  };
  skip_ignored();
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  std::string number;  // digits and at most one point, nothing ignored
  bool has_digit = false;
  bool has_point = false;
  bool whole_part_nonzero = false;
  for (skip_ignored(); i < text.size(); ++i, skip_ignored()) {
    const char c = text[i];
    if (IsDigit(c)) {
      has_digit = true;
      if (!has_point && c != '0') whole_part_nonzero = true;
    } else if (c == '.' && !has_point) {
      has_point = true;
    } else {
      break;
    }
    number += c;
  }
  if (!has_digit) return {};
  double value = 0.0;
  const auto [end, error] =
      std::from_chars(number.data(), number.data() + number.size(), value);
  if (error == std::errc::result_out_of_range) {
    // Too large gives an infinity, too small to tell from zero gives zero.
    value = whole_part_nonzero ? HUGE_VAL : 0.0;
  } else if (error != std::errc()) {
    value = 0.0;
  }
  return {negative ? -value : value, true};
}

}  // namespace

double ParseLeadingNumber(std::string_view text) {
  return ReadLeadingNumber(text).value;
}

bool StartsWithNumber(std::string_view text) {
  return ReadLeadingNumber(text).found;
}

Subtraction ReadSubtraction(std::string_view text) {
  return {std::string(text), ParseLeadingNumber(text), StartsWithNumber(text)};
}

namespace {

// `seconds_count` less `subtract_seconds`, rounded to the nearest whole
// second with a half going to the later one; false where the result lies
// beyond 64 bits, far outside the years a stamp can hold.
bool Subtract(std::int64_t seconds_count, double subtract_seconds,
              std::int64_t& result) {
  if (!std::isfinite(subtract_seconds)) return false;
  // S = whole + fraction, the whole part cut toward zero: both parts are
  // exact, the fraction carrying S's sign. The time less S then lies
  // within one second of the time less the whole part, on the
  // fraction's side, and is rounded to the nearest second with a half going
  // to the later one.
  const double whole = std::trunc(subtract_seconds);
  const double fraction = subtract_seconds - whole;
  // A whole part beyond 64 bits, or a difference beyond them, lies far
  // outside the years a stamp can hold.
  constexpr double kPastInt64 = 0x1p63;
  if (std::fabs(whole) >= kPastInt64) return false;
  if (__builtin_sub_overflow(seconds_count, static_cast<std::int64_t>(whole),
                             &result)) {
    return false;
  }
  constexpr double kHalf = 0.5;
  return !(fraction > kHalf && __builtin_sub_overflow(result, 1, &result)) &&
         !(fraction <= -kHalf && __builtin_add_overflow(result, 1, &result));
}

// The stamp of the wall-clock time `local`, whose zone is `offset` east of
// UTC, or why it is none.
Status StampAt(local_seconds local, seconds offset, Stamp& stamp) {
  const local_days day = floor<days>(local);
  const year_month_day date{day};
  if (date.year() < kFirstYear || date.year() > kLastYear) {
    return OutsideTheYears();
  }
  stamp = Stamp{date, hh_mm_ss<seconds>{local - day}, offset};
  return Status::Ok();
}

}  // namespace

Status ComputeStamp(sys_seconds file_time, double subtract_seconds,
                    const platform::System& system, Stamp& stamp) {
  std::int64_t instant = 0;
  if (!Subtract(file_time.time_since_epoch().count(), subtract_seconds,
                instant)) {
    return OutsideTheYears();
  }
  // The subtraction was made on the instant, so a change of the clocks
  // (daylight saving) between the file time and the stamp is honoured.
  local_seconds local;
  if (!system.LocalTimeOf(sys_seconds{seconds{instant}}, local)) {
    return OutsideTheYears();
  }
  return StampAt(local, local.time_since_epoch() - seconds{instant}, stamp);
}

Status ComputeStamp(const StampStart& start, double subtract_seconds,
                    const platform::System& system, Stamp& stamp) {
  if (!start.wall_clock) {
    return ComputeStamp(start.instant, subtract_seconds, system, stamp);
  }
  // A card's wall clock keeps no zone, and so no change of the clocks: the
  // subtraction is made on the clock's own fields.
  std::int64_t local = 0;
  if (!Subtract(start.fields.time_since_epoch().count(), subtract_seconds,
                local)) {
    return OutsideTheYears();
  }
  return StampAt(local_seconds{seconds{local}}, seconds{0}, stamp);
}

HeaderCard MakeTimeCard(const Stamp& stamp) {
  return StampCard(kTimeCardForm, Digits(stamp.time.hours().count(), 2) + ":" +
                                      Digits(stamp.time.minutes().count(), 2) +
                                      ":" +
                                      Digits(stamp.time.seconds().count(), 2));
}

HeaderCard MakeDateCard(const Stamp& stamp) {
  return StampCard(kDateCardForm,
                   Digits(static_cast<int>(stamp.date.year()), 4) + "/" +
                       Digits(static_cast<unsigned>(stamp.date.month()), 2) +
                       "/" +
                       Digits(static_cast<unsigned>(stamp.date.day()), 2));
}

namespace {

// Why a card of `cards` stands in the way of a stamp whose UT card is
// `time_card` (none for a header not yet restamped), or ok: another
// program's UT card (any UT card in any case but `time_card`) would stand
// beside the new one; a card the stamp puts its
// value in, continued on a CONTINUE card, would stay joined to the new
// value. `replaced(card)` is the keyword of the card the stamp replaces
// there, or empty.
template <typename Replaced>
Status InTheWay(const std::vector<HeaderCard>& cards,
                const HeaderCard* time_card, Replaced replaced) {
  for (std::size_t i = 0; i < cards.size(); ++i) {
    const HeaderCard& card = cards[i];
    if (HasKeywordInAnyCase(card, kUtKeyword) &&
        (time_card == nullptr || card != *time_card)) {
      return Status::Failure(HeaderCode::kOtherUtCard,
                             HeaderFacts{.record = i + 1});
    }
    const std::string_view keyword = replaced(card);
    if (!keyword.empty() && i + 1 < cards.size() &&
        HasKeyword(cards[i + 1], kContinueKeyword)) {
      return Status::Failure(
          HeaderCode::kContinuedCard,
          HeaderFacts{.record = i + 1, .keyword = std::string(keyword)});
    }
  }
  return Status::Ok();
}

// Ok when a header with no card of this tool's own can take a whole stamp
// (PlanStamp says when); otherwise the reason, for a user: what is missing
// or in the way, and where the header ended.
Status CheckWholeStamp(const HeaderCards& header) {
  if (header.cards.empty()) return Status::Failure(HeaderCode::kNoHeader);
  const auto replaced = [](const HeaderCard& card) {
    return HasKeyword(card, kDateObsKeyword)   ? kDateObsKeyword
           : HasKeyword(card, kTimeObsKeyword) ? kTimeObsKeyword
                                               : std::string_view();
  };
  if (Status in_the_way = InTheWay(header.cards, nullptr, replaced);
      !in_the_way.ok()) {
    return in_the_way;
  }
  const auto holds = [&](std::string_view keyword) {
    return std::any_of(
        header.cards.begin(), header.cards.end(),
        [&](const HeaderCard& card) { return HasKeyword(card, keyword); });
  };
  const bool has_date = holds(kDateObsKeyword);
  const bool has_time = holds(kTimeObsKeyword);
  if (has_date && has_time) return Status::Ok();
  std::vector<std::string_view> missing;
  if (!has_date) missing.push_back(kDateObsKeyword);
  if (!has_time) missing.push_back(kTimeObsKeyword);
  HeaderFacts facts;
  WhereTheHeaderEnds(header, facts);
  WhatTheHeaderHolds(header, missing, facts);
  const Code code = has_date   ? HeaderCode::kNoTimeObs
                    : has_time ? HeaderCode::kNoDateObs
                               : HeaderCode::kNeitherCard;
  return Status::Failure(code, std::move(facts));
}

}  // namespace

std::size_t LeadRecord(const std::vector<HeaderCard>& old_cards,
                       const std::vector<HeaderCard>& new_cards) {
  for (std::size_t slot = 0; slot < new_cards.size() && slot < old_cards.size();
       ++slot) {
    if (old_cards[slot] != new_cards[slot] &&
        HasKeyword(new_cards[slot], kUtKeyword)) {
      return slot;
    }
  }
  return 0;
}

HeldTime HeldObservationTime(const HeaderCards& header) {
  HeldTime held;
  std::string ut;
  for (const HeaderCard& card : header.cards) {
    if (held.date.empty() && HasKeyword(card, kDateObsKeyword)) {
      held.date = ValueText(card);
    } else if (held.time.empty() && HasKeyword(card, kTimeObsKeyword)) {
      held.time = ValueText(card);
    } else if (ut.empty() && IsOwnCard(card, kTimeCardForm)) {
      ut = ValueText(card);
    }
  }
  if (held.time.empty()) held.time = std::move(ut);
  return held;
}

namespace {

// A header read for a stamp: the header as the stamp completes it, and what
// it held of an earlier one.
struct StampScan {
  std::vector<HeaderCard> completed;
  bool own = false;      // this tool's cards, whole
  bool other = false;    // ... of another stamp than this one
  bool cut = false;      // this stamp's records, cut at a sector
  bool pending = false;  // DATE-OBS or TIME-OBS cards not yet replaced
  std::string held;      // the stamp the header holds, for a user
};

// Takes record `slot` of the header into `scan`: this tool's card as it
// stands, this stamp's record cut at a sector made whole, a DATE-OBS or
// TIME-OBS card replaced by the stamp's. `short_head`: the header has no
// TIME-OBS card left.
void ScanRecord(std::size_t slot, const HeaderCard& time_card,
                const HeaderCard& date_card, bool short_head, StampScan& scan) {
  HeaderCard& card = scan.completed[slot];
  for (const auto& [form, ours] : {std::pair{&kTimeCardForm, &time_card},
                                   std::pair{&kDateCardForm, &date_card}}) {
    if (IsOwnCard(card, *form)) {
      scan.own = true;
      scan.other = scan.other || card != *ours;
      scan.held += (scan.held.empty() ? "" : " ") + ValueOf(card, *form);
      return;
    }
    if (IsCutRecord(card, slot, *form, *ours, short_head)) {
      scan.cut = true;
      card = *ours;
      return;
    }
  }
  if (HasKeyword(card, kTimeObsKeyword)) {
    scan.pending = true;
    card = time_card;
  } else if (HasKeyword(card, kDateObsKeyword)) {
    scan.pending = true;
    card = date_card;
  }
}

// A restamp a crash cut short, as `completed` finishes it with the cards
// `time_card` and `date_card`: the completed header, or why it cannot be.
PlannedCards CompleteCutShort(std::vector<HeaderCard> completed,
                              const HeaderCard& time_card,
                              const HeaderCard& date_card) {
  // Completed, the header must hold the whole stamp, as it did when the
  // restamp began.
  const auto holds = [&](const HeaderCard& card) {
    return std::find(completed.begin(), completed.end(), card) !=
           completed.end();
  };
  if (!holds(time_card) || !holds(date_card)) {
    return {Status::Failure(HeaderCode::kPartOfStamp), {}};
  }
  // Nor could the restamp have begun with another program's UT card in the
  // header, or a card it replaced continued: one there now was put there
  // since, and completing would leave it in the way all the same.
  const auto replaced = [&](const HeaderCard& card) {
    return card == time_card   ? kTimeObsKeyword
           : card == date_card ? kDateObsKeyword
                               : std::string_view();
  };
  if (Status in_the_way = InTheWay(completed, &time_card, replaced);
      !in_the_way.ok()) {
    return {in_the_way, {}};
  }
  return {Status::Ok(), std::move(completed), true};
}

}  // namespace

PlannedCards PlanStamp(const HeaderCards& header, const Stamp& stamp) {
  const HeaderCard time_card = MakeTimeCard(stamp);
  const HeaderCard date_card = MakeDateCard(stamp);
  StampScan scan;
  scan.completed = header.cards;
  // A UT card cut within its value is taken for this tool's only where no
  // TIME-OBS card is left: beside one it may be another program's UT card.
  const bool short_head = std::none_of(
      header.cards.begin(), header.cards.end(),
      [](const HeaderCard& card) { return HasKeyword(card, kTimeObsKeyword); });
  for (std::size_t slot = 0; slot < scan.completed.size(); ++slot) {
    ScanRecord(slot, time_card, date_card, short_head, scan);
  }
  if (!scan.own && !scan.cut) {
    // `scan.completed` is the header with every card whose keyword is
    // exactly TIME-OBS replaced by the UT card and every card whose keyword
    // is exactly DATE-OBS by the DATE-OBS card; every other card byte for
    // byte.
    if (Status whole = CheckWholeStamp(header); !whole.ok()) {
      return {whole, {}};
    }
    return {Status::Ok(), std::move(scan.completed)};
  }
  if (!scan.pending && !scan.cut) {
    // With another stamp than the one its time gives now, the time has moved
    // since.
    return {Status::Failure(scan.other ? HeaderCode::kAlreadyRestamped
                                       : HeaderCode::kAlreadyStampedSo),
            {}};
  }
  if (scan.other) {
    // Its time (or the subtraction) no longer gives the stamp it holds.
    return {Status::Failure(HeaderCode::kCutShortMoved,
                            HeaderFacts{.value = scan.held}),
            {}};
  }
  return CompleteCutShort(std::move(scan.completed), time_card, date_card);
}

}  // namespace quorbel
