#include "header/subtraction.h"

#include <charconv>
#include <cmath>
#include <string>
#include <string_view>
#include <system_error>

namespace quorbel {
namespace {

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

}  // namespace quorbel
