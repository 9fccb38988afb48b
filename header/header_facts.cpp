#include "header/header_facts.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

namespace quorbel {
namespace {

char Upper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// `text` without its trailing blanks, "?" for each byte that is not
// printable ASCII, for a user to read.
std::string Readable(std::string text) {
  text.erase(text.find_last_not_of(' ') + 1);
  for (char& c : text) {
    if (c < ' ' || c > '~') c = '?';
  }
  return text;
}

// The keyword of `card` as it stands, without its trailing blanks; "?" for
// each byte that is not printable ASCII.
std::string KeywordText(const HeaderCard& card) {
  return Readable(std::string(card.begin(), card.begin() + kKeywordSize));
}

// The keyword a capture program writes in place of `keyword` (DATE_OBS for
// DATE-OBS): a FITS keyword holds no "_" where the standard has "-".
std::string WithUnderscore(std::string_view keyword) {
  std::string underscored(keyword);
  std::replace(underscored.begin(), underscored.end(), '-', '_');
  return underscored;
}

// True when every record of the header is zeros: a file not yet written.
bool IsAllZeros(const HeaderCards& header) {
  return std::all_of(header.cards.begin(), header.cards.end(),
                     [](const HeaderCard& card) {
                       return std::all_of(card.begin(), card.end(),
                                          [](char c) { return c == '\0'; });
                     });
}

bool IsGzip(const HeaderCards& header) {
  constexpr std::string_view kGzipMagic = "\x1f\x8b";
  return std::string_view(header.cards.front().data(), kGzipMagic.size()) ==
         kGzipMagic;
}

// True when the header does not begin as every FITS file does, with its
// SIMPLE card. Nothing else is asked of a header for that: a file without
// it is read and stamped as any other, and this only tells a user, of a
// file that takes no stamp anyway, that it may be no FITS file at all (a
// text file under a FITS name).
bool LacksSimpleCard(const HeaderCards& header) {
  constexpr std::string_view kSimpleKeyword = "SIMPLE";
  return header.cards.empty() ||
         !HasKeyword(header.cards.front(), kSimpleKeyword);
}

// Where the first DATE-OBS card holds the date and the time together, as
// FITS writes a date with its time (yyyy-mm-ddThh:mm:ss[.sss]): says so in
// `facts`, and true.
bool FindDateAndTime(const HeaderCards& header, HeaderFacts& facts) {
  const auto date = std::find_if(
      header.cards.begin(), header.cards.end(),
      [](const HeaderCard& card) { return HasKeyword(card, kDateObsKeyword); });
  if (date == header.cards.end()) return false;
  const std::string value = ValueText(*date);
  constexpr std::size_t kDateLength = 10;
  if (value.size() <= kDateLength + 1 || value[kDateLength] != 'T') {
    return false;
  }
  facts.hint = Hint::kDateAndTime;
  facts.record = static_cast<std::size_t>(date - header.cards.begin()) + 1;
  facts.value = value;
  return true;
}

// Where the header holds the `missing` keywords with an underscore in
// place of the hyphen: says which in `facts`, and true.
bool FindUnderscored(const HeaderCards& header,
                     const std::vector<std::string_view>& missing,
                     HeaderFacts& facts) {
  std::vector<std::string> found;
  for (const std::string_view keyword : missing) {
    const std::string underscored = WithUnderscore(keyword);
    if (std::any_of(header.cards.begin(), header.cards.end(),
                    [&](const HeaderCard& card) {
                      return HasKeyword(card, underscored);
                    })) {
      found.push_back(underscored);
    }
  }
  if (found.empty()) return false;
  facts.hint = Hint::kUnderscores;
  facts.keyword = found.front();
  if (found.size() > 1) facts.second_keyword = found.back();
  return true;
}

// Where a card holds one of the `missing` keywords in other letter case:
// says which in `facts`.
void FindOtherCase(const HeaderCards& header,
                   const std::vector<std::string_view>& missing,
                   HeaderFacts& facts) {
  for (const HeaderCard& card : header.cards) {
    for (const std::string_view keyword : missing) {
      if (HasKeywordInAnyCase(card, keyword)) {
        facts.hint = Hint::kOtherCase;
        facts.keyword = KeywordText(card);
        return;
      }
    }
  }
}

}  // namespace

bool HasKeywordInAnyCase(const HeaderCard& card, std::string_view keyword) {
  HeaderCard upper = card;
  std::transform(card.begin(), card.begin() + kKeywordSize, upper.begin(),
                 Upper);
  return HasKeyword(upper, keyword);
}

std::string ValueText(const HeaderCard& card) {
  std::string_view field(card.data() + kValueColumn,
                         card.size() - kValueColumn);
  std::string value;
  const std::size_t start = field.find_first_not_of(' ');
  if (start != std::string_view::npos && field[start] == '\'') {
    for (std::size_t i = start + 1; i < field.size(); ++i) {
      if (field[i] == '\'') {
        if (i + 1 < field.size() && field[i + 1] == '\'') {
          ++i;
        } else {
          break;
        }
      }
      value += field[i];
    }
  } else {
    value = field.substr(0, field.find('/'));
    value.erase(0, value.find_first_not_of(' '));
  }
  return Readable(std::move(value));
}

void WhereTheHeaderEnds(const HeaderCards& header, HeaderFacts& facts) {
  facts.ended = header.ended;
  facts.records = header.cards.size();
  if (!header.ended) return;
  facts.end_record = header.cards.size();
  if (std::string keyword = KeywordText(header.cards.back());
      keyword != kEndKeyword) {
    facts.end_keyword = std::move(keyword);
  }
}

void WhatTheHeaderHolds(const HeaderCards& header,
                        const std::vector<std::string_view>& missing,
                        HeaderFacts& facts) {
  const bool both_missing = missing.size() == 2;
  if (both_missing && IsAllZeros(header)) {
    facts.hint = Hint::kAllZeros;
  } else if (both_missing && IsGzip(header)) {
    facts.hint = Hint::kGzip;
  } else if (both_missing && LacksSimpleCard(header)) {
    facts.hint = Hint::kNotFits;
  } else if (missing.size() == 1 && missing.front() == kTimeObsKeyword &&
             FindDateAndTime(header, facts)) {
    return;
  } else if (!FindUnderscored(header, missing, facts)) {
    FindOtherCase(header, missing, facts);
  }
}

}  // namespace quorbel
