#include "header/header_cards.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace quorbel {
namespace {

constexpr std::size_t kCardsPerBlock = kBlockSize / kCardSize;

static_assert(sizeof(HeaderCard) == kCardSize,
              "cards must lie back to back, as records do in the file");

bool IsEndCard(const HeaderCard& card) {
  return std::memcmp(card.data(), "END", 3) == 0 ||
         std::memcmp(card.data(), "End", 3) == 0;
}

}  // namespace

Status ReadHeaderCards(const std::string& name, HeaderCards& header) {
  header.cards.clear();
  header.stop = 0;
  platform::File file;
  if (Status opened = platform::OpenForReading(name, file); !opened.ok()) {
    return opened;
  }
  if (Status read = ReadHeaderCards(file, header); !read.ok()) return read;
  return file.Close();
}

Status ReadHeaderCards(const platform::File& file, HeaderCards& header) {
  header.cards.clear();
  header.stop = 0;
  if (Status time = file.ModifiedLocalTime(header.modified); !time.ok()) {
    return time;
  }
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
            file.ReadAt(static_cast<std::int64_t>(done * kCardSize),
                        reinterpret_cast<char*>(header.cards.data() + done),
                        count * kCardSize);
        !read.ok()) {
      header.cards.clear();
      return read;
    }
    for (std::size_t i = done; i < done + count; ++i) {
      if (IsEndCard(header.cards[i])) {
        header.cards.resize(i + 1);
        header.stop = i + 1;
        return Status::Ok();
      }
    }
    done += count;
  }
  if (records > kMaxHeaderCards) {
    header.cards.clear();
    return Status::Failure("no END card in the first 500 header records");
  }
  header.stop = header.cards.size() + 1;
  return Status::Ok();
}

Status WriteHeaderCards(const std::string& name, const HeaderCards& header) {
  if (header.cards.empty()) return Status::Ok();
  platform::File file;
  if (Status opened = platform::OpenForUpdate(name, file); !opened.ok()) {
    return opened;
  }
  if (Status written = WriteHeaderCards(file, header); !written.ok()) {
    return written;
  }
  return file.Close();
}

Status WriteHeaderCards(platform::File& file, const HeaderCards& header,
                        const std::vector<HeaderCard>* previous) {
  if (header.cards.empty()) return Status::Ok();
  const std::size_t bytes = header.cards.size() * kCardSize;
  // Writing past the end would lengthen a file that shrank since the read.
  std::int64_t size = 0;
  if (Status sized = file.CurrentSize(size); !sized.ok()) return sized;
  if (static_cast<std::uint64_t>(size) < bytes) {
    return Status::Failure(
        "the file shrank after its header was read; nothing was written");
  }
  Status written = file.WriteAt(
      0, reinterpret_cast<const char*>(header.cards.data()), bytes);
  if (written.ok() || previous == nullptr ||
      previous->size() != header.cards.size()) {
    return written;
  }
  // Part of the new cards may stand in the file: put the old ones back, so
  // that the header is either restamped or as it was.
  const Status restored =
      file.WriteAt(0, reinterpret_cast<const char*>(previous->data()), bytes);
  return Status::Failure(
      written.reason() +
      (restored.ok() ? "; the header was written back as it was"
                     : "; the header could not be written back and may be "
                       "partly rewritten (" +
                           restored.reason() + ")"));
}

}  // namespace quorbel
