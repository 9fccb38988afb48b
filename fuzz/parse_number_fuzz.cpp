// Reads the subtraction text and checks it against a small reference: drop
// every blank, tab and line feed, take the longest sign-digits-point-digits
// prefix, and let the C library convert it.

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "header/subtraction.h"

namespace {

double Reference(const std::string& text) {
  std::string kept;
  for (char c : text) {
    if (c != ' ' && c != '\t' && c != '\n') kept += c;
  }
  std::size_t end = 0;
  if (end < kept.size() && (kept[end] == '+' || kept[end] == '-')) ++end;
  bool digits = false;
  while (end < kept.size() && kept[end] >= '0' && kept[end] <= '9') {
    ++end;
    digits = true;
  }
  if (end < kept.size() && kept[end] == '.') {
    ++end;
    while (end < kept.size() && kept[end] >= '0' && kept[end] <= '9') {
      ++end;
      digits = true;
    }
  }
  if (!digits) return 0.0;
  return std::strtod(kept.substr(0, end).c_str(), nullptr);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const double got = quorbel::ParseLeadingNumber(text);
  const double expected = Reference(text);
  if (!(got == expected) || std::signbit(got) != std::signbit(expected)) {
    std::fprintf(stderr, "parsed %.17g, expected %.17g\n", got, expected);
    std::abort();
  }
  return 0;
}
