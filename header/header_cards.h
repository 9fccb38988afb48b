#pragma once

// The header of one FITS file as a run of 80-byte records (cards), read up to
// the end card and written back at the same offsets. This is the only code
// that touches the bytes of a FITS file: a write changes the header records it
// was given and nothing else, and never changes the file's length.

#include <array>
#include <cstddef>
#include <string>
#include <vector>

#include "platform/file_system.h"

namespace quorbel {

using platform::Status;

inline constexpr std::size_t kCardSize = 80;
inline constexpr std::size_t kBlockSize = 2880;
inline constexpr std::size_t kMaxHeaderCards = 500;

// One record of exactly 80 raw bytes; no character conversion either way.
using HeaderCard = std::array<char, kCardSize>;

// The card buffer of one file. Slot i (from 1) holds cards[i - 1], the record
// at byte offset (i - 1) * 80; slots past cards.size() are empty.
struct HeaderCards {
  std::vector<HeaderCard> cards;
  // The slot at which reading stopped: the end card's slot, or one past the
  // last card read when the file has no end card.
  std::size_t stop = 0;
};

// Reads the whole records of `name` up to and including the first one that
// begins with "END" or "End". Refuses a file with more than 500 whole records
// and no end card among the first 500.
Status ReadHeaderCards(const std::string& name, HeaderCards& header);
// The same from a file already open.
Status ReadHeaderCards(const platform::File& file, HeaderCards& header);

// Writes a header back in two steps, so that the files of a run can share
// one flush of their volume. The file's modification time is its
// observation time until the stamp is on disk, so the write keeps it safe:
//  - Begin refuses a file whose time this user cannot put back, a file that
//    shrank, and a file whose records to change another program changed
//    since they were read (each is read again first). Then it writes only
//    the records that differ and sets the old time again at once.
//  - Once the volume is flushed, Finish moves the time to now, as any write
//    would. A power cut before then leaves the old header or the new one,
//    both under the old time; never the new time over the old header.
//  - Should the flush fail, Undo writes the old records back and puts the
//    old time back. So does Begin itself when a write fails part-way.
// Every failure says what a re-read of the records found: "nothing was
// changed", "the header was written back as it was", or that it may be
// partly rewritten. The file's length never changes.
class HeaderWrite {
 public:
  // Slots first to first + count - 1 (counted from 0), back to back.
  struct Span {
    std::size_t first = 0;
    std::size_t count = 0;
  };

  // `previous` holds the cards as read from `file`, `header` the cards to
  // write. When no record differs, only the time is moved to now, and
  // nothing is left pending.
  Status Begin(platform::File& file, std::vector<HeaderCard> previous,
               const HeaderCards& header);
  // True between a Begin that wrote records and its Finish or Undo.
  bool pending() const { return !spans_.empty(); }
  // After the flush: moves the time to now, and reports a file whose size
  // another program changed meanwhile.
  Status Finish(platform::File& file);
  // After the flush failed for `failure`.
  Status Undo(platform::File& file, const std::string& failure);

 private:
  void Reset();

  std::vector<Span> spans_;
  std::vector<HeaderCard> previous_;
};

// One file's whole write into the existing file `name`, opened for update
// (never created): Begin, a flush of the file, then Finish or Undo.
Status WriteHeaderCards(const std::string& name,
                        const std::vector<HeaderCard>& previous,
                        const HeaderCards& header);

}  // namespace quorbel
