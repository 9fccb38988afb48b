#include "header/stamp.h"

#include <algorithm>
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

// Ok when a header with no card of this tool's own can take a whole stamp:
// one that holds at least one record and, before its end card, at least one
// DATE-OBS card and at least one TIME-OBS card (a stamp of half the cards
// would record the date or the time of day nowhere, since the write moves
// the file's time), no UT card (this tool's stands where TIME-OBS stood, and
// two would leave readers to pick one), and neither card's value continued
// on a CONTINUE card (the continuation would stay joined to the new value).
// Otherwise the reason, for a user: what is missing or in the way, and where
// the header ended.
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

RecordedTime RecordedObservationTime(const HeaderCards& header) {
  RecordedTime held;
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
  std::string found;     // the stamp the header holds, for a user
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
      scan.found += (scan.found.empty() ? "" : " ") + ValueOf(card, *form);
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

// PlanStamp's cards, without their lead record.
PlannedCards PlanCards(const HeaderCards& header, const Stamp& stamp) {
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
                            HeaderFacts{.value = scan.found}),
            {}};
  }
  return CompleteCutShort(std::move(scan.completed), time_card, date_card);
}

// The record of `new_cards` to write first, where `old_cards` held other
// cards: the first new UT card. Should a crash cut the write short, the time
// to the second is the part of a stamp that tells the next run most surely
// whether the file's time has moved.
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

}  // namespace

PlannedCards PlanStamp(const HeaderCards& header, const Stamp& stamp) {
  PlannedCards planned = PlanCards(header, stamp);
  if (planned.status.ok()) {
    planned.lead = LeadRecord(header.cards, planned.cards);
  }
  return planned;
}

}  // namespace quorbel
