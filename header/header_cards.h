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
  // The file's modification time as it was when the header was read.
  platform::LocalTime modified;
};

// Reads the whole records of `name` up to and including the first one that
// begins with "END" or "End". Refuses a file with more than 500 whole records
// and no end card among the first 500.
Status ReadHeaderCards(const std::string& name, HeaderCards& header);
// The same from a file already open.
Status ReadHeaderCards(const platform::File& file, HeaderCards& header);

// Writes every card of `header` back at its offset in the existing file
// `name`, in one write. A header without cards writes nothing. Refuses the
// file, writing nothing, when it no longer holds all those records.
Status WriteHeaderCards(const std::string& name, const HeaderCards& header);
// The same into a file already open for update. Should the write fail after
// it began, the cards in `previous` (as read from the file) are written back,
// and the reason says whether that worked.
Status WriteHeaderCards(platform::File& file, const HeaderCards& header,
                        const std::vector<HeaderCard>* previous = nullptr);

}  // namespace quorbel
