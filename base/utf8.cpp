/*
 * Turns UTF-8 into code points and back, keeping no state. Decoding takes the length and the
 * second byte's range from the lead byte, then adds six bits for each later byte; encoding picks
 * the length by the code's size.
 */
#include "base/utf8.h"

namespace quorbel {
namespace {

// Where char is signed, 0xE2 would otherwise widen to a huge value and match no lead range.
unsigned Byte(char c) { return static_cast<unsigned char>(c); }

}  // namespace

// The codec below writes the bit patterns of UTF-8 as the Unicode standard
// gives them, in hexadecimal, rather than a name for each.
// NOLINTBEGIN(readability-magic-numbers)

std::size_t DecodeUtf8(std::string_view bytes, std::size_t at, char32_t& code) {
  // Read before any length check, so `at` must lie inside `bytes`.
  const unsigned lead = Byte(bytes[at]);
  if (lead < 0x80) {
    code = lead;
    return 1;
  }
  std::size_t length = 0;
  unsigned low = 0x80;  // the range of the second byte
  unsigned high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    code = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    code = lead & 0x0F;
    // E0 80 80 would be an overlong U+0000, and ED A0 80 the surrogate U+D800.
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    code = lead & 0x07;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (at + length > bytes.size()) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    const unsigned next = Byte(bytes[at + i]);
    const unsigned lowest = i == 1 ? low : 0x80;
    const unsigned highest = i == 1 ? high : 0xBF;
    if (next < lowest || next > highest) return 0;
    // E2 82 AC builds 0x02, 0x82, then 0x20AC. A bad later byte returns 0 with `code` already
    // changed.
    code = (code << 6) | (next & 0x3F);
  }
  return length;
}

void AppendUtf8(char32_t code, std::string& out) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    // U+1F600 becomes F0 9F 98 80.
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

// NOLINTEND(readability-magic-numbers)

}  // namespace quorbel
