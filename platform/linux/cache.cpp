// The POSIX (Linux) side of the platform layer: what the page cache holds
// of a file, asked without reading where the system can tell.

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstdint>

#include "platform/linux/file.h"

namespace quorbel::platform {
namespace {

// What the page cache holds of a range of a file, as Linux 6.5 and later
// tell it (cachestat) without reading anything. The system headers of older
// releases do not name the call: its number is then taken only where it is
// known, on the architectures that number new calls from one shared table
// (alpha, ia64 and mips add their own offsets, and x32 a flag).
#if defined(__NR_cachestat)
constexpr long kCachestatCall = __NR_cachestat;
#elif (defined(__x86_64__) && !defined(__ILP32__)) || defined(__i386__) || \
    defined(__aarch64__) || defined(__arm__) || defined(__riscv) ||        \
    defined(__powerpc__) || defined(__s390__) || defined(__loongarch__)
constexpr long kCachestatCall = 451;
#else
constexpr long kCachestatCall = -1;  // not known here
#endif
struct CacheRange {
  std::uint64_t offset;
  std::uint64_t length;
};
struct CacheCounts {
  std::uint64_t cached;  // pages in the cache
  std::uint64_t dirty;
  std::uint64_t writeback;
  std::uint64_t evicted;
  std::uint64_t recently_evicted;
};

enum class InCache { kAll, kNotAll, kUnknown };

InCache Counted(bool all) { return all ? InCache::kAll : InCache::kNotAll; }

// The page of the cache, which is the machine's: 4096 bytes on most, 16 KiB
// or 64 KiB on some arm64 kernels.
std::uint64_t PageSize() {
  static const auto page = static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
  return page;
}

// cachestat's answer, or kUnknown where the system does not offer it
// (before Linux 6.5, or a sandbox that refuses the call).
InCache CountedByCachestat(int fd, std::uint64_t offset, std::uint64_t length) {
  static std::atomic<bool> offered{kCachestatCall >= 0};
  if (!offered.load(std::memory_order_relaxed)) return InCache::kUnknown;
  CacheRange range{offset, length};
  CacheCounts counts{};
  if (::syscall(kCachestatCall, fd, &range, &counts, 0) != 0) {
    if (errno == ENOSYS || errno == EPERM) {
      offered.store(false, std::memory_order_relaxed);
    }
    return InCache::kUnknown;
  }
  const std::uint64_t page = PageSize();
  return Counted(counts.cached >=
                 (offset + length + page - 1) / page - offset / page);
}

// Where cachestat is not offered: mincore over a mapping of the range tells
// it without reading either, for the pages of a file its caller may write
// or owns (the files a run restamps); of any other file it tells only the
// pages this process has touched, which a plan's look at a frame reads as
// cold. kUnknown where the file cannot be mapped.
InCache CountedByMapping(int fd, std::uint64_t offset, std::uint64_t length) {
  const std::uint64_t page = PageSize();
  const std::uint64_t start = offset / page * page;
  const auto size = static_cast<std::size_t>(offset + length - start);
  void* map = ::mmap(nullptr, size, PROT_READ, MAP_SHARED, fd,
                     static_cast<off_t>(start));
  if (map == MAP_FAILED) return InCache::kUnknown;
  // A header's most (500 records) is ten pages of 4096 bytes.
  constexpr std::size_t kMostPages = 64;
  std::array<unsigned char, kMostPages> resident{};
  const std::size_t pages = (size + page - 1) / page;
  const bool told =
      pages <= resident.size() && ::mincore(map, size, resident.data()) == 0;
  ::munmap(map, size);
  if (!told) return InCache::kUnknown;
  return Counted(std::all_of(resident.begin(), resident.begin() + pages,
                             [](unsigned char in) { return (in & 1) != 0; }));
}

// Whether the cache holds every page of `length` bytes at `offset` of the
// file `fd`. kUnknown where the system cannot tell: then the first read
// itself is the probe.
InCache InCacheOf(int fd, std::int64_t offset, std::size_t length) {
  if (length == 0) return InCache::kUnknown;
  const auto from = static_cast<std::uint64_t>(offset);
  const InCache counted = CountedByCachestat(fd, from, length);
  return counted != InCache::kUnknown ? counted
                                      : CountedByMapping(fd, from, length);
}

}  // namespace

// NOLINTNEXTLINE(readability-non-const-parameter): preadv2 fills `out`.
bool CacheProbe::AnsweredByCache(int fd, std::int64_t offset, char* out,
                                 std::size_t length) {
  if (state_ == State::kCached || state_ == State::kUncached) return false;
  const bool expect_uncached = state_ == State::kUnaskedExpectUncached;
  state_ = State::kCached;
  // Asked without a read where the system can: a read that may not wait
  // still starts reading from the disk, and a fast disk may answer it before
  // it gives up, so that a cold file would pass for a cached one.
  switch (InCacheOf(fd, offset, length)) {
    case InCache::kAll:
      return false;  // read through the cache, as a cached file is
    case InCache::kNotAll:
      state_ = State::kUncached;
      ::posix_fadvise(fd, 0, 0, POSIX_FADV_RANDOM);
      return false;
    case InCache::kUnknown:
      break;
  }
  // Read-ahead would bring in the data after the header too; the read that
  // follows where the cache did not answer starts it where the header is not
  // cached.
  if (expect_uncached) ::posix_fadvise(fd, 0, 0, POSIX_FADV_RANDOM);
  // A read that only the cache may answer tells whether it holds them.
  struct iovec bytes = {out, length};
  ssize_t got;
  do {
    got = ::preadv2(fd, &bytes, 1, offset, RWF_NOWAIT);
  } while (got < 0 && errno == EINTR);
  if (got == static_cast<ssize_t>(length)) return true;
  if (got >= 0 || errno == EAGAIN) {
    state_ = State::kUncached;
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_RANDOM);
  }
  return false;
}

std::size_t LinuxFile::cache_page() const {
  return static_cast<std::size_t>(PageSize());
}

void CacheProbe::LeaveUncached(int fd) const {
  // Advice only: pages another program dirtied meanwhile stay.
  if (state_ == State::kUncached) {
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
  }
}

}  // namespace quorbel::platform
