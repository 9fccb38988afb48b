#pragma once

// UTF-8, as names and list text hold it: one well-formed sequence read, one
// code point written. Shared by the list's text and by a system whose
// names are UTF-16.

#include <cstddef>
#include <string>
#include <string_view>

namespace quorbel {

// The code point of the well-formed UTF-8 sequence at `at` of `bytes` (no
// overlong forms, no surrogates, nothing past U+10FFFF) and its length, or
// 0 where there is none.
std::size_t DecodeUtf8(std::string_view bytes, std::size_t at, char32_t& code);

// Appends the UTF-8 of `code`. A surrogate (U+D800 to U+DFFF) is written as
// its own three bytes, which no well-formed UTF-8 holds.
void AppendUtf8(char32_t code, std::string& out);

}  // namespace quorbel
