#pragma once

// FITS cards and files for tests and the benchmark, written out byte by
// byte: what the code under test writes is checked against bytes stated
// here, never against the code itself.

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>

#include "header/header_cards.h"

namespace quorbel::testing {

// One 80-byte card: `text` cut at 80 columns or padded with blanks.
inline std::string Card(std::string_view text) {
  std::string card(text.substr(0, kCardSize));
  card.resize(kCardSize, ' ');
  return card;
}

// The same card as a header record.
inline HeaderCard Record(std::string_view text) {
  const std::string card = Card(text);
  HeaderCard record;
  std::copy(card.begin(), card.end(), record.begin());
  return record;
}

// The two cards a restamp writes, for a time such as "21:40:14" and a date
// such as "2011/11/20".
inline std::string UtCard(std::string_view time) {
  return Card("UT      = '" + std::string(time) +
              "'           / TIME OF START (ASSUMES PC CLOCK)");
}
inline std::string DateObsCard(std::string_view date) {
  return Card("DATE-OBS= '" + std::string(date) +
              "'         / DATE OF START (ASSUMES PC CLOCK)");
}

// The records of a typical frame's header that a restamp replaces.
inline constexpr std::size_t kTimeObsRecord = 3;
inline constexpr std::size_t kDateObsRecord = 4;

// A typical frame as a camera program writes it: one header block (its
// TIME-OBS and DATE-OBS cards in records 3 and 4, counted from 0) and
// `data_bytes` bytes of data, each `data` (not zero, so that a fault that
// zeroes the data shows).
inline std::string TypicalFits(std::size_t data_bytes = kBlockSize,
                               char data = '\x01') {
  std::string bytes = Card("SIMPLE  =                    T") +
                      Card("BITPIX  =                   16") +
                      Card("NAXIS   =                    0") +
                      Card("TIME-OBS= '01:02:03'         / time") +
                      Card("DATE-OBS= '1999-01-01'       / date") +
                      Card("EXPTIME =                 16.0") + Card("END");
  bytes.resize(kBlockSize, ' ');
  bytes.append(data_bytes, data);
  return bytes;
}

// The typical frame restamped with `date` and `time`: only its TIME-OBS and
// DATE-OBS records differ.
inline std::string RestampedFits(std::string_view date, std::string_view time,
                                 std::size_t data_bytes = kBlockSize) {
  std::string bytes = TypicalFits(data_bytes);
  bytes.replace(kTimeObsRecord * kCardSize, kCardSize, UtCard(time));
  bytes.replace(kDateObsRecord * kCardSize, kCardSize, DateObsCard(date));
  return bytes;
}

// A frame whose two cards lie in two pages of 4096 bytes, DATE-OBS in the
// first and TIME-OBS in the second, and its restamp with `date` and `time`.
// On a machine of bigger pages (16 KiB, 64 KiB) both lie in one.
inline constexpr std::size_t kTwoPageTimeObsRecord = 52;
inline std::string TwoPageFrame() {
  std::string bytes =
      Card("SIMPLE  =                    T") + Card("DATE-OBS= '1999-01-01'");
  while (bytes.size() < kTwoPageTimeObsRecord * kCardSize) {
    bytes += Card("COMMENT   filler");
  }
  bytes += Card("TIME-OBS= '01:02:03'") + Card("END");
  bytes.resize(std::size_t{2} * kBlockSize, ' ');
  bytes.append(kBlockSize, '\x01');
  return bytes;
}
inline std::string TwoPageRestamped(std::string_view date,
                                    std::string_view time) {
  std::string bytes = TwoPageFrame();
  bytes.replace(kCardSize, kCardSize, DateObsCard(date));
  bytes.replace(kTwoPageTimeObsRecord * kCardSize, kCardSize, UtCard(time));
  return bytes;
}

}  // namespace quorbel::testing
