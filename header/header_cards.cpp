#include "header/header_cards.h"

#include <algorithm>
#include <cstdint>
#include <string>

namespace quorbel {
namespace {

static_assert(sizeof(HeaderCard) == kCardSize,
              "cards must lie back to back, as records do in the file");

constexpr std::string_view kCommentMark = "/ ";
static_assert(kCommentMark.size() == kCommentMarkSize);

// The first `columns` columns of `card` as text.
std::string_view Front(const HeaderCard& card, std::size_t columns) {
  return {card.data(), std::min(columns, card.size())};
}

bool IsEndCard(const HeaderCard& card) {
  const std::string_view front = Front(card, kEndKeyword.size());
  return front == kEndKeyword || front == kEndKeywordTitleCase;
}

// Copies `text` into `card` from `column` on, as far as the card reaches.
void Put(HeaderCard& card, std::size_t column, std::string_view text) {
  if (column >= card.size()) return;
  const std::size_t length = std::min(text.size(), card.size() - column);
  std::copy_n(text.begin(), length,
              card.begin() + static_cast<std::ptrdiff_t>(column));
}

using Span = HeaderWrite::Span;

std::int64_t OffsetOf(std::size_t slot) {
  return static_cast<std::int64_t>(slot * kCardSize);
}

// The page of the system's cache: a file system writes a file back a page
// at a time or less.
constexpr std::size_t kPageSize = 4096;

std::size_t PageOf(std::size_t byte) { return byte / kPageSize; }

// The records to write, as pieces to write one at a time: the records that
// differ between `old_cards` and `new_cards`, and, within one page, those
// between them too, so that the changed records of a page go in one write and a
// crash that tears the header tears it at a sector at most. The piece that
// holds slot `lead` goes first.
std::vector<Span> Pieces(const std::vector<HeaderCard>& old_cards,
                         const std::vector<HeaderCard>& new_cards,
                         std::size_t lead) {
  std::vector<Span> pieces;
  for (std::size_t slot = 0; slot < new_cards.size(); ++slot) {
    if (old_cards[slot] == new_cards[slot]) continue;
    if (!pieces.empty() && PageOf((slot + 1) * kCardSize - 1) ==
                               PageOf(pieces.back().first * kCardSize)) {
      pieces.back().count = slot + 1 - pieces.back().first;
    } else {
      pieces.push_back({slot, 1});
    }
  }
  const auto first =
      std::find_if(pieces.begin(), pieces.end(), [&](const Span& piece) {
        return lead >= piece.first && lead < piece.first + piece.count;
      });
  if (first != pieces.end()) std::rotate(pieces.begin(), first, first + 1);
  return pieces;
}

// The first `count` of `spans`.
std::vector<Span> First(const std::vector<Span>& spans, std::size_t count) {
  return {spans.begin(), spans.begin() + static_cast<std::ptrdiff_t>(count)};
}

// The bytes of `cards` in `piece`.
const char* Bytes(const std::vector<HeaderCard>& cards, const Span& piece) {
  return reinterpret_cast<const char*>(cards.data() + piece.first);
}

Status WritePiece(platform::File& file, const Span& piece,
                  const std::vector<HeaderCard>& cards) {
  return file.WriteAt(OffsetOf(piece.first), Bytes(cards, piece),
                      piece.count * kCardSize);
}

Status WriteSpans(platform::File& file, const std::vector<Span>& spans,
                  const std::vector<HeaderCard>& cards) {
  for (const Span& span : spans) {
    if (Status written = WritePiece(file, span, cards); !written.ok()) {
      return written;
    }
  }
  return Status::Ok();
}

enum class Holds { kExpected, kOther, kUnreadable };

// Whether the file's records in `spans` now hold the cards of `cards`,
// as the storage holds them where it lies beyond this machine's cache.
Holds Compare(const platform::File& file, const std::vector<Span>& spans,
              const std::vector<HeaderCard>& cards, Status& unread) {
  std::vector<HeaderCard> now;
  for (const Span& span : spans) {
    now.resize(span.count);
    if (Status read = file.ReadStoredAt(OffsetOf(span.first),
                                        reinterpret_cast<char*>(now.data()),
                                        span.count * kCardSize);
        !read.ok()) {
      unread = read;
      return Holds::kUnreadable;
    }
    if (!std::equal(now.begin(), now.end(),
                    cards.begin() + static_cast<std::ptrdiff_t>(span.first))) {
      return Holds::kOther;
    }
  }
  return Holds::kExpected;
}

// What a file holds after PutBack, and why its old time is not back, if so.
struct PutBackOutcome {
  Left left = Left::kUntold;
  Cause left_cause;
  Cause time_not_back;
};

// Makes the file hold its old records in `spans` and its old time again, as
// far as the system lets it, and says what a re-read found.
PutBackOutcome PutBack(platform::File& file, const std::vector<Span>& spans,
                       const std::vector<HeaderCard>& old_cards) {
  PutBackOutcome outcome;
  Status unread = Status::Ok();
  Holds holds = Compare(file, spans, old_cards, unread);
  if (holds == Holds::kExpected) {
    outcome.left = Left::kNothingChanged;
  } else {
    Status back = WriteSpans(file, spans, old_cards);
    if (back.ok()) back = file.Flush();
    holds = Compare(file, spans, old_cards, unread);
    if (holds == Holds::kExpected) {
      outcome.left =
          back.ok() ? Left::kWrittenBack : Left::kWrittenBackUnflushed;
    } else if (holds == Holds::kOther) {
      // With no failure of the write back, the records read back changed.
      outcome.left = Left::kPartlyRewritten;
    }
    if (!back.ok()) outcome.left_cause = back.AsCause();
  }
  if (holds == Holds::kUnreadable) {
    outcome.left = Left::kUnknown;
    outcome.left_cause = unread.AsCause();
  }
  if (Status put_back = file.SetModifiedTime(file.modified()); !put_back.ok()) {
    outcome.time_not_back = put_back.AsCause();
  }
  return outcome;
}

// After `failure` part-way through a write: puts the old records and time
// back (PutBack) and names the file with the failure and what was found.
Status Recover(platform::File& file, const std::vector<Span>& spans,
               const std::vector<HeaderCard>& old_cards,
               const Status& failure) {
  const PutBackOutcome outcome = PutBack(file, spans, old_cards);
  return failure.Of(Subject(file.path())).With([&](Facts& facts) {
    facts.left = outcome.left;
    facts.left_cause = outcome.left_cause;
    facts.time_not_back = outcome.time_not_back;
  });
}

}  // namespace

HeaderCard ComposeCard(std::string_view keyword, std::string_view value,
                       std::string_view comment) {
  HeaderCard card;
  card.fill(' ');
  Put(card, 0, keyword.substr(0, kKeywordSize));
  Put(card, kKeywordSize, kValueIndicator);
  Put(card, kValueColumn, value.substr(0, kCommentColumn - kValueColumn));
  if (!comment.empty()) {
    Put(card, kCommentColumn, kCommentMark);
    Put(card, kCommentColumn + kCommentMark.size(), comment);
  }
  return card;
}

bool HasKeyword(const HeaderCard& card, std::string_view keyword) {
  // The keyword field holds the keyword and blanks after it.
  const std::string_view field = Front(card, kKeywordSize);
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
    return Status::Failure(Subject(file.path()), Code::kNoEndCard);
  }
  return Status::Ok();
}

Status HeaderWrite::Begin(platform::File& file,
                          const std::vector<HeaderCard>& old_cards,
                          const std::vector<HeaderCard>& new_cards,
                          std::size_t lead) {
  Reset();
  if (old_cards.size() != new_cards.size()) {
    return Status::Failure(Subject(file.path()), Code::kCardsNotRead);
  }
  // Nothing to write leaves the file alone, its time included: that time is
  // the only record of when the frame was taken.
  std::vector<Span> spans = Pieces(old_cards, new_cards, lead);
  if (spans.empty()) return Status::Ok();

  const platform::FileTime original = file.modified();
  // The stamp was made from the time the file had when it was opened. A
  // time another program set since is its word on the observation, and the
  // old time set again after the write would undo it: such a file is left
  // as it is. (Asked before the time is set to find out whether it can be.)
  std::int64_t size_now = 0;
  platform::FileTime time_now;
  if (Status now = file.Current(size_now, time_now); !now.ok()) {
    return now.With([](Facts& facts) { facts.left = Left::kNothingWritten; });
  }
  if (time_now != original) {
    return Status::Failure(Subject(file.path()), Code::kTimeChanged);
  }
  if (Status settable = file.CheckTimeCanBeSet(); !settable.ok()) {
    return Status::Failure(Subject(file.path()), Code::kTimeNotSettable,
                           {.cause = settable.AsCause()});
  }
  // What a failure before piece `done` was written leaves: with no piece
  // written, nothing to put back.
  const auto refuse = [&](std::size_t done, const Status& why) {
    if (done == 0) {
      return why.Of(Subject(file.path())).With([](Facts& facts) {
        facts.left = Left::kNothingWritten;
      });
    }
    return Recover(file, First(spans, done), old_cards, why);
  };
  const Status changed = Status::Failure(Code::kHeaderChanged);
  // After piece `done` was written: its old time back at once.
  const auto keep_time = [&](std::size_t done) {
    if (Status kept = file.SetModifiedTime(original); !kept.ok()) {
      return Recover(
          file, First(spans, done + 1), old_cards,
          Status::Failure(Code::kTimeNotKept, {.cause = kept.AsCause()}));
    }
    return Status::Ok();
  };

  // A cold file (its header was not in the cache) is written directly: the
  // device gets the aligned block that holds the records, not a page of the
  // cache, and the block's direct read is the re-read before the write.
  // Each write moves the time to now; until the new records are on disk the
  // old time must be the one the volume may commit, so it is set again
  // right after each write, with no other call between.
  std::size_t done = 0;
  if (!file.cached() && file.storage() == platform::Storage::kLocal) {
    for (; done < spans.size(); ++done) {
      const Span& piece = spans[done];
      platform::File::Direct outcome = platform::File::Direct::kNotOffered;
      const Status direct = file.ReplaceDirect(
          OffsetOf(piece.first), Bytes(old_cards, piece),
          Bytes(new_cards, piece), piece.count * kCardSize, outcome);
      using Direct = platform::File::Direct;
      if (outcome == Direct::kNotOffered) break;  // the rest through the cache
      if (outcome == Direct::kChanged) return refuse(done, changed);
      if (outcome == Direct::kReadFailed) return refuse(done, direct);
      if (outcome == Direct::kWriteFailed) {
        return Recover(file, First(spans, done + 1), old_cards, direct);
      }
      if (Status kept = keep_time(done); !kept.ok()) return kept;
    }
  }

  // Through the cache: the records are read again just before they are
  // written. A file that no longer reaches them shrank since the read:
  // writing would lengthen it.
  const std::vector<Span> rest(
      spans.begin() + static_cast<std::ptrdiff_t>(done), spans.end());
  Status unread = Status::Ok();
  switch (Compare(file, rest, old_cards, unread)) {
    case Holds::kExpected:
      break;
    case Holds::kOther:
      return refuse(done, changed);
    case Holds::kUnreadable:
      return refuse(done, unread.code() == Code::kEndedEarly
                              ? Status::Failure(Code::kShrank)
                              : unread);
  }
  for (; done < spans.size(); ++done) {
    if (Status written = WritePiece(file, spans[done], new_cards);
        !written.ok()) {
      return Recover(file, First(spans, done + 1), old_cards, written);
    }
    if (Status kept = keep_time(done); !kept.ok()) return kept;
  }
  spans_ = std::move(spans);
  old_cards_ = old_cards;
  new_cards_ = new_cards;
  return Status::Ok();
}

Status HeaderWrite::Finish(platform::File& file) {
  if (!pending()) return Status::Ok();
  // Another program may have written the file since Begin (read the header
  // block and written it back whole, say), or put another file at its name.
  Status unread = Status::Ok();
  const Holds holds = Compare(file, spans_, new_cards_, unread);
  platform::AtName at_name = platform::AtName::kThisFile;
  std::int64_t size = 0;
  platform::FileTime time;
  Status now = holds == Holds::kUnreadable
                   ? unread
                   : file.CurrentAtName(at_name, size, time);
  if (!now.ok()) {
    Reset();
    return Status::Failure(Subject(file.path()), Code::kNotChecked,
                           {.cause = now.AsCause()});
  }
  if (at_name != platform::AtName::kThisFile) {
    // The file written is no longer the one the list names: it gets its old
    // records back, unless the other program wrote it too. What is said is
    // the name's outcome, whatever that recovery finds.
    if (holds == Holds::kExpected && file.Current(size, time).ok() &&
        time == file.modified()) {
      static_cast<void>(PutBack(file, spans_, old_cards_));
    }
    Reset();
    return Status::Failure(Subject(file.path()),
                           at_name == platform::AtName::kOtherFile
                               ? Code::kReplaced
                               : Code::kRemoved);
  }
  Reset();
  if (holds == Holds::kOther) {
    return Status::Failure(Subject(file.path()), Code::kRewritten);
  }
  // The time as set again after the write: the one the file had, which the
  // volume holds at its own fineness (FAT keeps two seconds).
  if (time != file.modified() || size != file.size()) {
    // Its header holds the new stamp, but its time is that program's.
    return Status::Failure(Subject(file.path()), Code::kWrittenMeanwhile,
                           {.size_before = file.size(), .size_after = size});
  }
  if (Status moved = file.SetModifiedTimeToNow(); !moved.ok()) {
    return Status::Failure(Subject(file.path()), Code::kTimeNotMoved,
                           {.cause = moved.AsCause()});
  }
  return Status::Ok();
}

Status HeaderWrite::Undo(platform::File& file, const Status& failure) {
  if (!pending()) return failure.Of(Subject(file.path()));
  Status undone = Recover(file, spans_, old_cards_, failure);
  Reset();
  return undone;
}

void HeaderWrite::Reset() {
  spans_.clear();
  old_cards_.clear();
  new_cards_.clear();
}

}  // namespace quorbel
