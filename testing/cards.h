#pragma once

// Header cards as text, for tests.

#include <algorithm>
#include <string>

#include "header/header_cards.h"
#include "testing/temp_folder.h"

namespace quorbel::testing {

inline std::string Text(const HeaderCard& card) {
  return std::string(card.data(), card.size());
}

// The card of `text` padded with blanks to 80 columns.
inline HeaderCard MakeCard(const std::string& text) {
  HeaderCard card;
  const std::string padded = Card(text);
  std::copy(padded.begin(), padded.end(), card.begin());
  return card;
}

}  // namespace quorbel::testing
