// Computes stamps for arbitrary file times (any 64-bit time a file system may
// hold) and subtractions, and checks them against a reference that subtracts
// on the instant in 128 bits and splits it with the standard calendar types:
// every field equal to the reference, both cards 80 columns, or the stamp
// refused exactly when its year leaves 0000-9999.

#include <fuzzer/FuzzedDataProvider.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "fuzz/require.h"
#include "header/stamp.h"

namespace {

using namespace std::chrono;

// The case at hand, told when an invariant breaks.
char g_case[160];

void Require(bool holds, const char* what) {
  quorbel::fuzz::Require(holds, what, g_case);
}

struct Expected {
  long long year, month, day, hour, minute, second;
};

// Seconds since 1970 of 0000-01-01 and of 10000-01-01, Universal Time.
constexpr long long kFirstSecond = -62167219200LL;
constexpr long long kPastLastSecond = 253402300800LL;

// The file time less s, rounded to the nearest second with halves to the
// later one, as Universal Time fields; exact in 128 bits.
std::optional<Expected> Reference(long long file_time, double s) {
  if (!std::isfinite(s) || std::fabs(s) > 1e30) return std::nullopt;
  // A whole s is exact as it is; a fractional one lies below 2^52, where
  // -s + 0.5 is exact in long double.
  const long double shift =
      s == std::floor(s) ? -static_cast<long double>(s)
                         : std::floor(-static_cast<long double>(s) + 0.5L);
  const __int128 result =
      static_cast<__int128>(file_time) + static_cast<__int128>(shift);
  if (result < kFirstSecond || result >= kPastLastSecond) return std::nullopt;
  const auto seconds = static_cast<long long>(result);
  const sys_days date = floor<days>(sys_seconds{std::chrono::seconds{seconds}});
  const long long second_of_day =
      seconds - date.time_since_epoch().count() * 86400LL;
  const year_month_day ymd{date};
  return Expected{
      static_cast<int>(ymd.year()),     static_cast<unsigned>(ymd.month()),
      static_cast<unsigned>(ymd.day()), second_of_day / 3600,
      second_of_day % 3600 / 60,        second_of_day % 60};
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The reference is Universal Time; so is the stamp under this zone.
  ::setenv("TZ", "UTC", 1);
  ::tzset();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  FuzzedDataProvider in(data, size);
  const long long file_time =
      in.ConsumeBool()
          ? in.ConsumeIntegralInRange<long long>(kFirstSecond - 86400,
                                                 kPastLastSecond + 86400)
          // Any time a file system may hold, tmpfs's 64-bit ones among them.
          : in.ConsumeIntegralInRange<long long>(-(1LL << 62), 1LL << 62);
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

  std::snprintf(g_case, sizeof g_case, "file time %lld less %.17g", file_time,
                s);
  quorbel::Stamp got;
  const bool stamped =
      quorbel::ComputeStamp(sys_seconds{seconds{file_time}}, s,
                            quorbel::platform::DefaultSystem(), got)
          .ok();
  const std::optional<Expected> expected = Reference(file_time, s);
  Require(stamped == expected.has_value(), "refused as the reference");
  if (!stamped) return 0;
  Require(static_cast<int>(got.date.year()) == expected->year &&
              static_cast<unsigned>(got.date.month()) == expected->month &&
              static_cast<unsigned>(got.date.day()) == expected->day &&
              got.time.hours().count() == expected->hour &&
              got.time.minutes().count() == expected->minute &&
              got.time.seconds().count() == expected->second,
          "fields as the reference");

  char time_value[16];
  char date_value[16];
  std::snprintf(time_value, sizeof time_value, "%02lld:%02lld:%02lld",
                expected->hour, expected->minute, expected->second);
  std::snprintf(date_value, sizeof date_value, "%04lld/%02lld/%02lld",
                expected->year, expected->month, expected->day);
  const quorbel::HeaderCard time_card = quorbel::MakeTimeCard(got);
  const quorbel::HeaderCard date_card = quorbel::MakeDateCard(got);
  Require(std::string(time_card.data() + 11, 8) == time_value, "UT value");
  Require(std::string(date_card.data() + 11, 10) == date_value,
          "DATE-OBS value");
  Require(time_card[19] == '\'' && date_card[21] == '\'', "closing quotes");
  return 0;
}
