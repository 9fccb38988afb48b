// Computes stamps for arbitrary file times and subtractions and checks them
// against a reference built on the standard calendar types: every field in
// range and equal to the reference, both cards 80 columns, or the stamp
// refused exactly when its year leaves 0000-9999.

#include <fuzzer/FuzzedDataProvider.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "header/stamp.h"

namespace {

using namespace std::chrono;

// The case at hand, told when an invariant breaks.
char g_case[160];

void Require(bool holds, const char* what) {
  if (!holds) {
    std::fprintf(stderr, "invariant broken: %s\n%s\n", what, g_case);
    std::abort();
  }
}

struct Expected {
  long long year, month, day, hour, minute, second;
};

std::optional<Expected> Reference(const quorbel::StampFields& f, double s) {
  const sys_days date = year_month_day{year{static_cast<int>(f.year)},
                                       month{static_cast<unsigned>(f.month)},
                                       day{static_cast<unsigned>(f.day)}};
  const long long start = date.time_since_epoch().count() * 86400LL +
                          static_cast<long long>(f.hour) * 3600 +
                          static_cast<long long>(f.minute) * 60 +
                          static_cast<long long>(f.second);
  if (!std::isfinite(s) || std::fabs(s) > 1e13) return std::nullopt;
  // start - s rounded to the nearest second, halves to the later one; exact
  // in long double for every |s| this far below 2^52.
  const long long result =
      start +
      static_cast<long long>(std::floor(-static_cast<long double>(s) + 0.5L));
  long long days_since = result / 86400;
  long long second_of_day = result % 86400;
  if (second_of_day < 0) {
    second_of_day += 86400;
    --days_since;
  }
  if (days_since < -800000 || days_since > 3000000) return std::nullopt;
  const year_month_day ymd{sys_days{days{days_since}}};
  const int y = static_cast<int>(ymd.year());
  if (y < 0 || y > 9999) return std::nullopt;
  return Expected{y,
                  static_cast<unsigned>(ymd.month()),
                  static_cast<unsigned>(ymd.day()),
                  second_of_day / 3600,
                  second_of_day % 3600 / 60,
                  second_of_day % 60};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  FuzzedDataProvider in(data, size);
  quorbel::StampFields f;
  f.year = in.ConsumeIntegralInRange<int>(0, 9999);
  f.month = in.ConsumeIntegralInRange<int>(1, 12);
  const unsigned last = static_cast<unsigned>(year_month_day_last{
      year{static_cast<int>(f.year)},
      month_day_last{
          month{static_cast<unsigned>(f.month)}}}.day());
  f.day = in.ConsumeIntegralInRange<unsigned>(1, last);
  f.hour = in.ConsumeIntegralInRange<int>(0, 23);
  f.minute = in.ConsumeIntegralInRange<int>(0, 59);
  f.second = in.ConsumeIntegralInRange<int>(0, 59);
  double s = 0;
  switch (in.ConsumeIntegralInRange<int>(0, 2)) {
    case 0:  // any double at all
      s = in.ConsumeFloatingPoint<double>();
      break;
    case 1:  // whole seconds and a fraction, within a few thousand years
      s = static_cast<double>(in.ConsumeIntegralInRange<long long>(
              -400'000'000'000LL, 400'000'000'000LL)) +
          in.ConsumeIntegralInRange<int>(0, 8) / 8.0;
      break;
    default:  // the halves and their neighbours
      s = std::nextafter(in.ConsumeIntegralInRange<int>(-200, 200) + 0.5,
                         in.ConsumeBool() ? 1e9 : -1e9);
      break;
  }

  std::snprintf(g_case, sizeof g_case,
                "%.0f/%.0f/%.0f %.0f:%.0f:%.0f less %.17g", f.year, f.month,
                f.day, f.hour, f.minute, f.second, s);
  const std::optional<quorbel::StampFields> got = quorbel::ComputeStamp(f, s);
  const std::optional<Expected> expected = Reference(f, s);
  Require(got.has_value() == expected.has_value(), "refused as the reference");
  if (!got) return 0;
  Require(got->year == expected->year && got->month == expected->month &&
              got->day == expected->day && got->hour == expected->hour &&
              got->minute == expected->minute &&
              got->second == expected->second,
          "fields as the reference");

  char time_value[16];
  char date_value[16];
  std::snprintf(time_value, sizeof time_value, "%02lld:%02lld:%02lld",
                expected->hour, expected->minute, expected->second);
  std::snprintf(date_value, sizeof date_value, "%04lld/%02lld/%02lld",
                expected->year, expected->month, expected->day);
  const quorbel::HeaderCard time_card = quorbel::MakeTimeCard(*got);
  const quorbel::HeaderCard date_card = quorbel::MakeDateCard(*got);
  Require(std::string(time_card.data() + 11, 8) == time_value, "UT value");
  Require(std::string(date_card.data() + 11, 10) == date_value,
          "DATE-OBS value");
  Require(time_card[19] == '\'' && date_card[21] == '\'', "closing quotes");
  return 0;
}
