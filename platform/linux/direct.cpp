// The POSIX (Linux) side of the platform layer: direct I/O, past the page
// cache to the blocks of the storage.

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <memory>
#include <string>

#include "platform/linux/file.h"

namespace quorbel::platform {
namespace {

// The blocks of the storage that hold `length` bytes at `offset` of the
// file `fd`, as direct I/O must read and write them, and memory for them.
struct AlignedBlocks {
  std::int64_t start = 0;
  std::size_t size = 0;
  std::unique_ptr<char, void (*)(void*)> memory{nullptr, &::free};
};

// False where the file system reports no alignment for direct I/O (tmpfs,
// FUSE, FAT, btrfs), or the blocks would reach past `file_size`.
bool AlignBlocks(const DirectAlignment& alignment, std::int64_t offset,
                 std::size_t length, std::int64_t file_size,
                 AlignedBlocks& blocks) {
  if (alignment.offset == 0) return false;
  const auto align = static_cast<std::int64_t>(alignment.offset);
  blocks.start = offset / align * align;
  const std::int64_t end =
      (offset + static_cast<std::int64_t>(length) + align - 1) / align * align;
  if (end > file_size) return false;
  blocks.size = static_cast<std::size_t>(end - blocks.start);
  void* memory = nullptr;
  if (::posix_memalign(&memory,
                       std::max<std::size_t>(alignment.memory, sizeof(void*)),
                       blocks.size) != 0) {
    return false;
  }
  blocks.memory.reset(static_cast<char*>(memory));
  return true;
}

// Reads `blocks` whole with one read, again when interrupted: the bytes
// read, or -1 with errno.
ssize_t ReadBlocks(int fd, AlignedBlocks& blocks) {
  ssize_t got;
  do {
    got = ::pread(fd, blocks.memory.get(), blocks.size, blocks.start);
  } while (got < 0 && errno == EINTR);
  return got;
}

}  // namespace

const DirectAlignment& DirectBlocks::alignment(int fd) const {
  if (!alignment_) {
    DirectAlignment found;
    struct statx info {};
    if (::statx(fd, "", AT_EMPTY_PATH, STATX_DIOALIGN, &info) == 0 &&
        (info.stx_mask & STATX_DIOALIGN) != 0) {
      found.offset = info.stx_dio_offset_align;
      found.memory = info.stx_dio_mem_align;
    }
    alignment_ = found;
  }
  return *alignment_;
}

bool DirectBlocks::TurnOn(int fd) {
  if (!on_ && ::fcntl(fd, F_SETFL, kStatusFlags | O_DIRECT) == 0) on_ = true;
  return on_;
}

bool DirectBlocks::ReadFromServer(int fd, const std::string& path,
                                  std::int64_t offset, char* out,
                                  std::size_t length, Status& failure) {
  failure = Status::Ok();
  // A direct read of a served file asks the server whatever the offset and
  // length: NFS's, SMB's and FUSE's clients take a direct read at any offset
  // and length. Blocks of 4096 bytes suit them on a machine of any page,
  // bigger pages (16 KiB, 64 KiB) included.
  constexpr std::size_t kBlock = 4096;
  const DirectAlignment pages{kBlock, kBlock};
  AlignedBlocks blocks;
  if (!AlignBlocks(pages, offset, length,
                   std::numeric_limits<std::int64_t>::max(), blocks) ||
      !TurnOn(fd)) {
    return false;
  }
  const ssize_t got = ReadBlocks(fd, blocks);
  if (got < 0) {
    if (errno != EINVAL) failure = SystemFailure(path, errno);
    return false;
  }
  const auto wanted = static_cast<ssize_t>(offset - blocks.start) +
                      static_cast<ssize_t>(length);
  if (got < wanted) {
    failure = EndedEarly(path);
    return false;
  }
  std::memcpy(out, blocks.memory.get() + (offset - blocks.start), length);
  return true;
}

Status DirectBlocks::WriteToServer(int fd, const std::string& path,
                                   std::int64_t offset, const char* data,
                                   std::size_t length) {
  if (!TurnOn(fd)) return SystemFailure(path, errno);
  // One call, never resumed: a rest sent apart would be a write of its own,
  // made durable apart from the first.
  ssize_t put = 0;
  do {
    put = ::pwrite(fd, data, length, offset);
  } while (put < 0 && errno == EINTR);
  if (put < 0) return SystemFailure(path, errno);
  if (static_cast<std::size_t>(put) != length) return SystemFailure(path, EIO);
  return Status::Ok();
}

Status DirectBlocks::ThroughCache(int fd, const std::string& path) {
  if (!on_) return Status::Ok();
  if (::fcntl(fd, F_SETFL, kStatusFlags) != 0) {
    return SystemFailure(path, errno);
  }
  on_ = false;
  return Status::Ok();
}

bool DirectBlocks::ReadAt(int fd, const std::string& path, std::int64_t size,
                          std::int64_t offset, char* out, std::size_t length,
                          Status& failure) {
  failure = Status::Ok();
  AlignedBlocks blocks;
  if (!AlignBlocks(alignment(fd), offset, length, size, blocks) ||
      !TurnOn(fd)) {
    return false;
  }
  const ssize_t got = ReadBlocks(fd, blocks);
  if (got == static_cast<ssize_t>(blocks.size)) {
    std::memcpy(out, blocks.memory.get() + (offset - blocks.start), length);
    return true;
  }
  if (got < 0 && errno != EINVAL) failure = SystemFailure(path, errno);
  return false;
}

Status DirectBlocks::Replace(int fd, const std::string& path, std::int64_t size,
                             std::int64_t offset, const char* before,
                             const char* after, std::size_t length,
                             Direct& outcome) {
  outcome = Direct::kNotOffered;
  AlignedBlocks blocks;
  if (!AlignBlocks(alignment(fd), offset, length, size, blocks) ||
      !TurnOn(fd)) {
    return Status::Ok();
  }
  const auto within = static_cast<std::size_t>(offset - blocks.start);
  char* const block = blocks.memory.get();
  // From here to the write, no other call: another program's change to the
  // rest of these blocks can be lost only within this window.
  const ssize_t got = ReadBlocks(fd, blocks);
  if (got < 0 && errno != EINVAL) {
    outcome = Direct::kReadFailed;
    return SystemFailure(path, errno);
  }
  // Refused, or the file ended early: the way through the cache says so.
  if (got != static_cast<ssize_t>(blocks.size)) return Status::Ok();
  if (std::memcmp(block + within, before, length) != 0) {
    outcome = Direct::kChanged;
    return Status::Ok();
  }
  std::memcpy(block + within, after, length);
  ssize_t put;
  do {
    put = ::pwrite(fd, block, blocks.size, blocks.start);
  } while (put < 0 && errno == EINTR);
  if (put < 0 && errno == EINVAL) return Status::Ok();  // refused: unwritten
  if (put < 0) {
    outcome = Direct::kWriteFailed;
    return SystemFailure(path, errno);
  }
  if (put != static_cast<ssize_t>(blocks.size)) {
    outcome = Direct::kWriteFailed;
    return EndedEarly(path);
  }
  outcome = Direct::kReplaced;
  return Status::Ok();
}

}  // namespace quorbel::platform
