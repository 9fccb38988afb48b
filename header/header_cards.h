#pragma once

// The header of one FITS file as a run of 80-byte records (cards), read up to
// the end card and written back at the same offsets. This is the only code
// that touches the bytes of a FITS file: a write changes the header records it
// was given and nothing else, and never changes the file's length.

#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "base/status.h"
#include "platform/file_system.h"

namespace quorbel {

// The header's refusals and failures (see Code): what a header holds that
// stops a restamp (stamp.h), and what its write met.
enum class HeaderCode {
  // What a header holds.
  kNoHeader,  // shorter than one record
  kNoEndCard,
  kOutsideTheYears,
  kAlreadyRestamped,
  kAlreadyStampedSo,  // with the stamp its time gives: nothing to do
  kOtherUtCard,
  kContinuedCard,
  kNoTimeObs,
  kNoDateObs,
  kNeitherCard,
  kCutShortMoved,  // a cut-short restamp whose stamp the time no longer gives
  kPartOfStamp,
  // The write, and what other programs did meanwhile.
  kCardsNotRead,
  kTimeNotSettable,
  kHeaderChanged,
  kShrank,
  kTimeNotKept,
  kNotChecked,
  kReplaced,
  kRemoved,
  kRewritten,
  kWrittenMeanwhile,
  kTimeNotMoved,
  kTimeChanged,  // its time changed after it was opened
  kCount,
};
inline constexpr std::string_view kHeaderCodeNames[] = {
    "no-header",          "no-end-card",
    "outside-the-years",  "already-restamped",
    "already-stamped-so", "other-ut-card",
    "continued-card",     "no-time-obs",
    "no-date-obs",        "neither-card",
    "cut-short-moved",    "part-of-stamp",
    "cards-not-read",     "time-not-settable",
    "header-changed",     "shrank",
    "time-not-kept",      "not-checked",
    "replaced",           "removed",
    "rewritten",          "written-meanwhile",
    "time-not-moved",     "time-changed"};
static_assert(std::size(kHeaderCodeNames) ==
              static_cast<std::size_t>(HeaderCode::kCount));
inline constexpr CodeFamily kHeaderCodes{"header", kHeaderCodeNames};
constexpr const CodeFamily& FamilyOf(HeaderCode /*code*/) {
  return kHeaderCodes;
}

// What a file holds after a write that failed, as a re-read found it.
enum class Left {
  kUntold,
  kNothingWritten,        // refused before any record was written
  kNothingChanged,        // its records were found as they were
  kWrittenBack,           // its old records were written back
  kWrittenBackUnflushed,  // ... but that could not be flushed (`left_cause`)
  kPartlyRewritten,  // they could not be written back (`left_cause`, or kOk:
                     // they read back changed)
  kUnknown,          // they could not be read again (`left_cause`)
};

// The facts any failure of a header's write gains: what the file holds
// after it, and why that could not be better told or done; why its old time
// could not be put back, if so.
struct LeftFacts {
  Left left = Left::kUntold;
  Cause left_cause{};
  Cause time_not_back{};
};

// The facts of kNotChecked: whether the write itself moved the time (a
// durable write, File::WriteDurablyAt), so that the file was left with its
// new header under a new time, not under its old one.
struct CheckFacts {
  bool time_moved = false;
};

// The facts of kWrittenMeanwhile: the file's size before and after another
// program wrote to it.
struct SizeFacts {
  std::int64_t size_before = 0;
  std::int64_t size_after = 0;
};

// The layout of a card, as the FITS standard gives it: an 8-column keyword,
// the value indicator "= " in columns 9 and 10, the value from column 11.
inline constexpr std::size_t kCardSize = 80;
inline constexpr std::size_t kKeywordSize = 8;
inline constexpr std::string_view kValueIndicator = "= ";
inline constexpr std::size_t kValueColumn =
    kKeywordSize + kValueIndicator.size();  // counted from 0
// Where the comment of the cards this tool writes begins ("/ " and the
// comment), counted from 0: the column they have always used.
inline constexpr std::size_t kCommentColumn = 31;
inline constexpr std::size_t kCommentMarkSize = 2;
// A header comes in blocks of 36 cards.
inline constexpr std::size_t kBlockSize = 2880;
inline constexpr std::size_t kCardsPerBlock = kBlockSize / kCardSize;
// The keyword of the card that ends a header; a card beginning with it, or
// with its title-case form, ends the header here.
inline constexpr std::string_view kEndKeyword = "END";
inline constexpr std::string_view kEndKeywordTitleCase = "End";
// A file with no end card among its first 500 records is refused.
inline constexpr std::size_t kMaxHeaderCards = 500;

// One record of exactly 80 raw bytes; no character conversion either way.
using HeaderCard = std::array<char, kCardSize>;

// The whole records of one file from the first on: slot i (from 0) holds the
// record at byte offset i * 80.
struct HeaderCards {
  std::vector<HeaderCard> cards;  // up to and including the end card
  bool ended = false;             // false: the file has no end card
};

// The card `keyword` = `value` / `comment`: the keyword in columns 1-8, the
// value from column 11, the comment from column 32, every other column
// blank. What does not fit in its columns is cut off, so the card is always
// exactly 80 columns. An empty comment leaves out the "/".
HeaderCard ComposeCard(std::string_view keyword, std::string_view value,
                       std::string_view comment);

// True when the keyword columns of `card` hold exactly `keyword`, padded
// with blanks.
bool HasKeyword(const HeaderCard& card, std::string_view keyword);

// Reads the whole records of an open file up to and including the first one
// that begins with "END" or "End". Refuses a file with more than 500 whole
// records and no end card among the first 500.
Status ReadHeaderCards(const platform::File& file, HeaderCards& header);

// A header's records written in place under the file's old time, waiting
// for the flush of their volume (or of the file, where the volume is served),
// which several files of a run share. The file's modification time is its
// observation time until the stamp is on disk, so the write goes in the
// steps docs/durability.md numbers; this type is what steps 3 to 6 leave
// between them. WriteUnderOldTime makes one (step 3); it is settled once,
// with what the flush reported (step 4): Settle then checks the file and
// moves its time to now (steps 5 and 6), or, after a failed flush, writes
// the old records back under the old time (the rollback). A moved-from one
// is settled.
// Every failure names the file and says what a re-read of the records
// found: "nothing was changed", "the header was written back as it was", or
// that it may be partly rewritten. The file's length never changes.
class WrittenHeader {
 public:
  // Records number first to first + count - 1 (counted from 0), back to
  // back, which go in one write.
  struct Piece {
    std::size_t first = 0;
    std::size_t count = 0;
  };

  WrittenHeader() = default;
  WrittenHeader(WrittenHeader&& other) noexcept;
  WrittenHeader& operator=(WrittenHeader&& other) noexcept;
  WrittenHeader(const WrittenHeader&) = delete;
  WrittenHeader& operator=(const WrittenHeader&) = delete;
  ~WrittenHeader() = default;

  // True when records were written and wait for the flush; false when no
  // record differed, so nothing was written and the time was left alone.
  bool pending() const { return !pieces_.empty(); }
  // True when the write itself put the records on the file's storage, with
  // the time it moved (File::WriteDurablyAt): no flush is owed for them.
  bool durable() const { return durable_; }

  // With `flushed` ok (the flush that followed the write put the file's
  // records on its storage): checks that the file still holds the records
  // written and the time set, and that its name still leads to it; then
  // moves the time to now, as any write would. Where another program wrote
  // the file or put another file at its name meanwhile, the file is left as
  // that program left it and named. With `flushed` a failure: writes the
  // old records back and puts the old time back, and names the file with
  // that failure and with what a re-read found.
  Status Settle(platform::File& file, const Status& flushed) &&;

 private:
  friend Status WriteUnderOldTime(platform::File& file,
                                  const std::vector<HeaderCard>& old_cards,
                                  const std::vector<HeaderCard>& new_cards,
                                  std::size_t lead, WrittenHeader& written);

  std::vector<Piece> pieces_;          // the records written
  std::vector<HeaderCard> old_cards_;  // the cards as read, for the rollback
  std::vector<HeaderCard> new_cards_;  // the cards written, for the check
  // The old time as the volume holds it once set again after the write,
  // which the check expects: a share may keep it less finely than it reads
  // it (through a client that sets times by name, in whole seconds). After
  // a durable write (File::WriteDurablyAt), the time that write moved it
  // to, which stays.
  platform::FileTime kept_;
  bool durable_ = false;  // the time moved with it: the check moves it no more
};

// Step 3 of docs/durability.md. `old_cards` holds the cards as read from
// `file`, `new_cards` the cards to write in their place; `written` gets what
// is left to settle. Refuses a file whose time changed since it was opened
// (another program's word on the observation), whose time this user cannot
// put back, that shrank, or whose records to change another program changed
// since they were read (each is read again first, from the storage where it
// lies beyond this machine's cache). Then it writes the records that differ
// (with those between them in the same page, as they were read) and sets the
// old time again at once. The changed records of one page go in one write;
// of several pages, the page holding record `lead` (counted from 0) first,
// so that a crash between the writes leaves that record new. A file whose
// header was not in the page cache, on a local volume that offers it, is
// written directly: the device gets the aligned block that holds the
// records, read directly just before, instead of a whole page of the cache
// and the metadata of its write-back; on a slow card that is most of a
// run's time. With no record to change it writes nothing and leaves the
// time alone. A write that fails part-way is rolled back at once.
Status WriteUnderOldTime(platform::File& file,
                         const std::vector<HeaderCard>& old_cards,
                         const std::vector<HeaderCard>& new_cards,
                         std::size_t lead, WrittenHeader& written);

}  // namespace quorbel
