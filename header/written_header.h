#pragma once

// The write of a header's changed records in place, under the file's old
// time, and its settling once their volume is flushed: the steps of
// docs/durability.md that touch one file (3, 5, 6 and the rollback R). It
// changes the header records it was given and nothing else, and never
// changes the file's length.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <iterator>
#include <optional>
#include <string_view>
#include <vector>

#include "base/status.h"
#include "header/header_cards.h"
#include "platform/file_system.h"

namespace quorbel {

// What a header's write met, and what other programs did meanwhile (see
// Code).
enum class WriteCode {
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
inline constexpr std::string_view kWriteCodeNames[] = {
    "cards-not-read", "time-not-settable", "header-changed", "shrank",
    "time-not-kept",  "not-checked",       "replaced",       "removed",
    "rewritten",      "written-meanwhile", "time-not-moved", "time-changed"};
static_assert(std::size(kWriteCodeNames) ==
              static_cast<std::size_t>(WriteCode::kCount));
inline constexpr CodeFamily kWriteCodes{"write", kWriteCodeNames};
constexpr const CodeFamily& FamilyOf(WriteCode /*code*/) { return kWriteCodes; }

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

// A header's records written in place under the file's old time (step 3 of
// docs/durability.md), waiting for the flush that several files of a run
// share (step 4); settled once, with what that flush reported (steps 5 and 6,
// or the rollback R). A moved-from one is settled. Every failure names the
// file and what a re-read of its records found; its length never changes.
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

  // Steps 5 and 6 with `flushed` ok: checks the file still holds what was
  // written, under the time set and its name, then moves its time to now;
  // a file another program wrote or replaced meanwhile is left as it is and
  // named. With `flushed` a failure, the rollback R.
  Status Settle(platform::File& file, const Status& flushed) &&;

 private:
  friend Status WriteUnderOldTime(platform::File& file,
                                  const std::vector<HeaderCard>& old_cards,
                                  const std::vector<HeaderCard>& new_cards,
                                  std::size_t lead, WrittenHeader& written,
                                  const std::function<void()>& turn);

  std::vector<Piece> pieces_;          // the records written
  std::vector<HeaderCard> old_cards_;  // the cards as read, for the rollback
  std::vector<HeaderCard> new_cards_;  // the cards written, for the check
  // The old time as the volume holds it once set again after the write,
  // which the check expects: a share may keep it less finely than it reads
  // it (through a client that sets times by name, in whole seconds). After
  // a durable write (File::WriteDurablyAt), the time that write moved the
  // file to, which stays, where the write told it; else none, and the check
  // looks at it first.
  std::optional<platform::FileTime> kept_;
  bool durable_ = false;  // the time moved with it: the check moves it no more
};

// Step 3 of docs/durability.md (3a to 3c): writes the records of
// `new_cards` that differ from `old_cards` (the cards as read from `file`)
// under the file's old time, the page holding record `lead` first, and gives
// in `written` what is left to settle. Refuses, writing nothing, a file whose
// time or records another program changed, that shrank, or whose time this
// user cannot put back. With no record to change it writes nothing; a write
// that fails part-way is rolled back at once. `turn`, where given, is
// waited for after the look at the file's time (step 3a; before one
// durable write, after the read again of step 3b) and before anything is
// set or written: a run that settles the file before this one on another
// thread waits there until that is done, so that the look (and the read
// again) go on beside it and the writes of two files never do.
Status WriteUnderOldTime(platform::File& file,
                         const std::vector<HeaderCard>& old_cards,
                         const std::vector<HeaderCard>& new_cards,
                         std::size_t lead, WrittenHeader& written,
                         const std::function<void()>& turn = {});

}  // namespace quorbel
