#include "header/stamp.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>

namespace quorbel {
namespace {

constexpr std::int64_t kSecondsPerDay = 86400;
// More than the whole span of the years 0000-9999 in seconds: any subtraction
// beyond it cannot give a stamp in range.
constexpr double kLargestUsefulSubtraction = 1e12;

bool IsIgnoredInNumber(char c) { return c == ' ' || c == '\t' || c == '\n'; }

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Days since 1970-01-01 of a proleptic Gregorian date.
std::int64_t DaysFromCivil(std::int64_t year, unsigned month, unsigned day) {
  year -= month <= 2 ? 1 : 0;
  const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
  const auto year_of_era = static_cast<unsigned>(year - era * 400);
  const unsigned day_of_year =
      (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
  const unsigned day_of_era =
      year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
  return era * 146097 + static_cast<std::int64_t>(day_of_era) - 719468;
}

struct CivilDate {
  std::int64_t year;
  unsigned month;
  unsigned day;
};

CivilDate CivilFromDays(std::int64_t days) {
  days += 719468;
  const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const auto day_of_era = static_cast<unsigned>(days - era * 146097);
  const unsigned year_of_era = (day_of_era - day_of_era / 1460 +
                                day_of_era / 36524 - day_of_era / 146096) /
                               365;
  const unsigned day_of_year =
      day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
  const unsigned shifted_month = (5 * day_of_year + 2) / 153;
  const unsigned day = day_of_year - (153 * shifted_month + 2) / 5 + 1;
  const unsigned month =
      shifted_month < 10 ? shifted_month + 3 : shifted_month - 9;
  const std::int64_t year =
      static_cast<std::int64_t>(year_of_era) + era * 400 + (month <= 2 ? 1 : 0);
  return {year, month, day};
}

bool IsLeapYear(std::int64_t year) {
  return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

unsigned DaysInMonth(std::int64_t year, unsigned month) {
  static constexpr unsigned kDays[] = {31, 28, 31, 30, 31, 30,
                                       31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

bool IsWholeIn(double value, double low, double high) {
  return std::isfinite(value) && value == std::floor(value) && value >= low &&
         value <= high;
}

// The card's text must fill exactly one record; anything else is a fault in
// the stamp, and no file may receive it.
HeaderCard ToCard(const char* text, int length) {
  HeaderCard card;
  if (length != static_cast<int>(kCardSize)) {
    throw std::logic_error("a stamp card is not 80 columns long");
  }
  std::memcpy(card.data(), text, kCardSize);
  return card;
}

int Whole(double value) { return static_cast<int>(std::lround(value)); }

}  // namespace

StampFields FieldsFromLocalTime(const platform::LocalTime& time) {
  return StampFields{
      static_cast<double>(time.year),   static_cast<double>(time.month),
      static_cast<double>(time.day),    static_cast<double>(time.hour),
      static_cast<double>(time.minute), static_cast<double>(time.second)};
}

double ParseLeadingNumber(std::string_view text) {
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
  if (!has_digit) return 0.0;
  double value = 0.0;
  const auto [end, error] =
      std::from_chars(number.data(), number.data() + number.size(), value);
  if (error == std::errc::result_out_of_range) {
    // Too large gives an infinity, too small to tell from zero gives zero.
    value = whole_part_nonzero ? HUGE_VAL : 0.0;
  } else if (error != std::errc()) {
    value = 0.0;
  }
  return negative ? -value : value;
}

std::optional<StampFields> ComputeStamp(const StampFields& fields,
                                        double subtract_seconds) {
  if (!IsWholeIn(fields.year, 0, 9999) || !IsWholeIn(fields.month, 1, 12) ||
      !IsWholeIn(fields.hour, 0, 23) || !IsWholeIn(fields.minute, 0, 59) ||
      !IsWholeIn(fields.second, 0, 60)) {
    return std::nullopt;
  }
  const auto year = static_cast<std::int64_t>(fields.year);
  const auto month = static_cast<unsigned>(fields.month);
  if (!IsWholeIn(fields.day, 1, DaysInMonth(year, month))) return std::nullopt;
  if (!std::isfinite(subtract_seconds) ||
      std::fabs(subtract_seconds) > kLargestUsefulSubtraction) {
    return std::nullopt;
  }

  const std::int64_t start =
      DaysFromCivil(year, month, static_cast<unsigned>(fields.day)) *
          kSecondsPerDay +
      static_cast<std::int64_t>(fields.hour) * 3600 +
      static_cast<std::int64_t>(fields.minute) * 60 +
      static_cast<std::int64_t>(fields.second);
  // S = whole + fraction, the whole part cut toward zero: both parts are
  // exact, the fraction carrying S's sign. start - S then lies within one
  // second of start - whole, on the fraction's side, and is rounded to the
  // nearest second with a half going to the later one.
  const double whole = std::trunc(subtract_seconds);
  const double fraction = subtract_seconds - whole;
  std::int64_t result = start - static_cast<std::int64_t>(whole);
  if (fraction > 0.5) --result;
  if (fraction <= -0.5) ++result;

  std::int64_t days = result / kSecondsPerDay;
  std::int64_t second_of_day = result % kSecondsPerDay;
  if (second_of_day < 0) {
    second_of_day += kSecondsPerDay;
    --days;
  }
  const CivilDate date = CivilFromDays(days);
  if (date.year < 0 || date.year > 9999) return std::nullopt;
  const std::int64_t hour = second_of_day / 3600;
  const std::int64_t minute = second_of_day % 3600 / 60;
  const std::int64_t second = second_of_day % 60;
  return StampFields{
      static_cast<double>(date.year), static_cast<double>(date.month),
      static_cast<double>(date.day),  static_cast<double>(hour),
      static_cast<double>(minute),    static_cast<double>(second)};
}

HeaderCard MakeTimeCard(const StampFields& stamp) {
  char text[128];
  const int length = std::snprintf(
      text, sizeof text,
      "UT      = '%02d:%02d:%02d'           / TIME OF START (ASSUMES PC "
      "CLOCK)               ",
      Whole(stamp.hour), Whole(stamp.minute), Whole(stamp.second));
  return ToCard(text, length);
}

HeaderCard MakeDateCard(const StampFields& stamp) {
  char text[128];
  const int length = std::snprintf(
      text, sizeof text,
      "DATE-OBS= '%04d/%02d/%02d'         / DATE OF START (ASSUMES PC "
      "CLOCK)               ",
      Whole(stamp.year), Whole(stamp.month), Whole(stamp.day));
  return ToCard(text, length);
}

void RestampCards(HeaderCards& header, const StampFields& stamp) {
  const HeaderCard time_card = MakeTimeCard(stamp);
  const HeaderCard date_card = MakeDateCard(stamp);
  const std::size_t last = std::min(header.stop, header.cards.size());
  for (std::size_t slot = 1; slot <= last; ++slot) {
    HeaderCard& card = header.cards[slot - 1];
    if (std::memcmp(card.data(), "TIME-OBS", 8) == 0) {
      card = time_card;
    } else if (std::memcmp(card.data(), "DATE-OBS", 8) == 0) {
      card = date_card;
    }
  }
}

}  // namespace quorbel
