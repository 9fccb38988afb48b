#pragma once

// The seconds to subtract from a file's time, as a user types them in the
// box or on the command line.

#include <string>
#include <string_view>

namespace quorbel {

// The number at the beginning of `text`: blanks, tabs and line feeds are
// ignored wherever they stand; then an optional sign, digits, and an optional
// point with further digits. Only "." separates decimals, whatever the locale;
// exponents and radix prefixes are not read. A text that starts with no number
// gives 0; a number too large for a double gives an infinity. Linear time.
double ParseLeadingNumber(std::string_view text);
// False when `text` starts with no number, so that ParseLeadingNumber reads
// it as 0 whatever it holds.
bool StartsWithNumber(std::string_view text);

// The seconds to subtract, read once from what was typed, for the plan, the
// run and what they say.
struct Subtraction {
  std::string text;    // as typed
  double seconds = 0;  // as ParseLeadingNumber reads it
  bool number = true;  // false where the text starts with no number
};
Subtraction ReadSubtraction(std::string_view text);

}  // namespace quorbel
