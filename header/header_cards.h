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

// Writes back into the open file the records of `header` whose bytes differ
// from `previous` (the cards as they were read from this file), and only
// those, then moves the file's modification time to the present moment, as
// any write would. When no record differs, only the time is moved.
//
// The file's modification time is its observation time until the stamp is
// on disk, so the write keeps it safe:
//  - a file whose time this user cannot put back is refused first;
//  - each record to change is read again first, and the file is refused
//    when another program changed it since, or when the file shrank;
//  - right after the write the old time is set again, the new records are
//    flushed to stable storage, and only then is the time moved to now:
//    a power cut leaves either the old header or the new one, never the new
//    time over the old header;
//  - should a write or the flush fail, the old records are written back and
//    the old time is put back, and the reason says what a re-read found.
// Reports, after a good write, a file whose size another program changed.
// The file's length never changes.
Status WriteHeaderCards(platform::File& file,
                        const std::vector<HeaderCard>& previous,
                        const HeaderCards& header);
// The same, opening the existing file `name` for update (never creating it).
Status WriteHeaderCards(const std::string& name,
                        const std::vector<HeaderCard>& previous,
                        const HeaderCards& header);

}  // namespace quorbel
