#include "header/stamp.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>
#include <string_view>

namespace quorbel {
namespace {

// The fixed parts of the two cards around their values; a header holding a
// card of either form was written by this tool.
constexpr std::string_view kTimeCardHead = "UT      = '";
constexpr std::string_view kTimeCardTail =
    "'           / TIME OF START (ASSUMES PC CLOCK)               ";
constexpr std::string_view kDateCardHead = "DATE-OBS= '";
constexpr std::string_view kDateCardTail =
    "'         / DATE OF START (ASSUMES PC CLOCK)               ";
static_assert(kTimeCardHead.size() + 8 + kTimeCardTail.size() == kCardSize);
static_assert(kDateCardHead.size() + 10 + kDateCardTail.size() == kCardSize);

bool HasForm(const HeaderCard& card, std::string_view head,
             std::string_view tail) {
  const std::string_view text(card.data(), card.size());
  return text.substr(0, head.size()) == head &&
         text.substr(text.size() - tail.size()) == tail;
}

bool IsIgnoredInNumber(char c) { return c == ' ' || c == '\t' || c == '\n'; }

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

int Whole(double value) { return static_cast<int>(std::lround(value)); }

// The card `head`, `value`, `tail`. The value must fill exactly the columns
// between them; anything else is a fault in the stamp, and no file may
// receive it.
HeaderCard ComposeCard(std::string_view head, const char* value, int length,
                       std::string_view tail) {
  if (length < 0 ||
      head.size() + static_cast<std::size_t>(length) + tail.size() !=
          kCardSize) {
    throw std::logic_error("a stamp card is not 80 columns long");
  }
  HeaderCard card;
  char* out = card.data();
  out = std::copy(head.begin(), head.end(), out);
  out = std::copy(value, value + length, out);
  std::copy(tail.begin(), tail.end(), out);
  return card;
}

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

std::optional<StampFields> ComputeStamp(std::int64_t file_seconds,
                                        double subtract_seconds) {
  if (!std::isfinite(subtract_seconds)) return std::nullopt;
  // S = whole + fraction, the whole part cut toward zero: both parts are
  // exact, the fraction carrying S's sign. The file time less S then lies
  // within one second of the file time less the whole part, on the
  // fraction's side, and is rounded to the nearest second with a half going
  // to the later one.
  const double whole = std::trunc(subtract_seconds);
  const double fraction = subtract_seconds - whole;
  // A whole part beyond 64 bits, or a difference beyond them, lies far
  // outside the years a stamp can hold.
  if (std::fabs(whole) >= 0x1p63) return std::nullopt;
  std::int64_t instant = 0;
  if (__builtin_sub_overflow(file_seconds, static_cast<std::int64_t>(whole),
                             &instant)) {
    return std::nullopt;
  }
  if ((fraction > 0.5 && __builtin_sub_overflow(instant, 1, &instant)) ||
      (fraction <= -0.5 && __builtin_add_overflow(instant, 1, &instant))) {
    return std::nullopt;
  }
  // The subtraction was made on the instant, so a change of the clocks
  // (daylight saving) between the file time and the stamp is honoured.
  platform::LocalTime local;
  if (!platform::LocalTimeOf(instant, local).ok()) return std::nullopt;
  if (local.year < 0 || local.year > 9999) return std::nullopt;
  return FieldsFromLocalTime(local);
}

bool HoldsOwnStampCard(const HeaderCards& header) {
  const std::size_t last = std::min(header.stop, header.cards.size());
  for (std::size_t slot = 1; slot <= last; ++slot) {
    const HeaderCard& card = header.cards[slot - 1];
    if (HasForm(card, kTimeCardHead, kTimeCardTail) ||
        HasForm(card, kDateCardHead, kDateCardTail)) {
      return true;
    }
  }
  return false;
}

HeaderCard MakeTimeCard(const StampFields& stamp) {
  char value[64];
  const int length =
      std::snprintf(value, sizeof value, "%02d:%02d:%02d", Whole(stamp.hour),
                    Whole(stamp.minute), Whole(stamp.second));
  return ComposeCard(kTimeCardHead, value, length, kTimeCardTail);
}

HeaderCard MakeDateCard(const StampFields& stamp) {
  char value[64];
  const int length =
      std::snprintf(value, sizeof value, "%04d/%02d/%02d", Whole(stamp.year),
                    Whole(stamp.month), Whole(stamp.day));
  return ComposeCard(kDateCardHead, value, length, kDateCardTail);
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
