#include "header/header_cards.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>

namespace quorbel {
namespace {

static_assert(sizeof(HeaderCard) == kCardSize,
              "cards must lie back to back, as records do in the file");

constexpr std::string_view kCommentMark = "/ ";
static_assert(kCommentMark.size() == kCommentMarkSize);

// The first `columns` columns of `card` as text.
std::string_view Columns(const HeaderCard& card, std::size_t columns) {
  return {card.data(), std::min(columns, card.size())};
}

bool IsEndCard(const HeaderCard& card) {
  const std::string_view front = Columns(card, kEndKeyword.size());
  return front == kEndKeyword || front == kEndKeywordTitleCase;
}

// Copies `text` into `card` from `column` on, as far as the card reaches.
void Place(HeaderCard& card, std::size_t column, std::string_view text) {
  if (column >= card.size()) return;
  const std::size_t length = std::min(text.size(), card.size() - column);
  std::copy_n(text.begin(), length,
              card.begin() + static_cast<std::ptrdiff_t>(column));
}

}  // namespace

HeaderCard ComposeCard(std::string_view keyword, std::string_view value,
                       std::string_view comment) {
  HeaderCard card;
  card.fill(' ');
  Place(card, 0, keyword.substr(0, kKeywordSize));
  Place(card, kKeywordSize, kValueIndicator);
  Place(card, kValueColumn, value.substr(0, kCommentColumn - kValueColumn));
  if (!comment.empty()) {
    Place(card, kCommentColumn, kCommentMark);
    Place(card, kCommentColumn + kCommentMark.size(), comment);
  }
  return card;
}

bool HasKeyword(const HeaderCard& card, std::string_view keyword) {
  // The keyword field holds the keyword and blanks after it.
  const std::string_view field = Columns(card, kKeywordSize);
  return keyword.size() <= kKeywordSize && field.starts_with(keyword) &&
         field.find_first_not_of(' ', keyword.size()) == std::string_view::npos;
}

Status ReadHeaderCards(const platform::File& file, HeaderCards& header) {
  header.cards.clear();
  header.ended = false;
  // A trailing piece shorter than a record is never read.
  const std::uint64_t records =
      static_cast<std::uint64_t>(file.size()) / kCardSize;
  const std::size_t readable = static_cast<std::size_t>(
      std::min<std::uint64_t>(records, kMaxHeaderCards));

  // Whole blocks at a time: the result is the same as reading card by card,
  // and most headers end within the first block.
  std::size_t done = 0;
  while (done < readable) {
    const std::size_t count = std::min(kCardsPerBlock, readable - done);
    header.cards.resize(done + count);
    if (Status read =
            file.ReadLeanAt(static_cast<std::int64_t>(done * kCardSize),
                            reinterpret_cast<char*>(header.cards.data() + done),
                            count * kCardSize);
        !read.ok()) {
      header.cards.clear();
      return read;
    }
    for (std::size_t i = done; i < done + count; ++i) {
      if (IsEndCard(header.cards[i])) {
        header.cards.resize(i + 1);
        header.ended = true;
        return Status::Ok();
      }
    }
    done += count;
  }
  if (records > kMaxHeaderCards) {
    header.cards.clear();
    return Status::Failure(Subject(file.path()), HeaderCode::kNoEndCard);
  }
  return Status::Ok();
}

}  // namespace quorbel
