// The POSIX (Linux) side of the platform layer.

#include "platform/posix_file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <sys/uio.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cinttypes>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <utility>

#include "platform/errors.h"
#include "platform/file_system.h"
#include "platform/posix_file.h"
#include "platform/posix_mounts.h"

namespace quorbel::platform {
namespace {

Status SystemFailure(const std::string& path, int error) {
  return Status::SystemFailure(Subject(path), ErrnoCause(error));
}

Status EndedEarly(const std::string& path) {
  return Status::Failure(Subject(path), Code::kEndedEarly);
}

Status CheckName(const std::string& path) {
  // The system would read the name only up to a NUL byte and so reach a
  // different file than the one the list names.
  if (path.find('\0') != std::string::npos) {
    return Status::Failure(Subject(path), Code::kNameHoldsNul);
  }
  if (path.empty()) return SystemFailure(path, ENOENT);
  return Status::Ok();
}

// The same failure of the system, met on a volume kept by a server or a
// daemon.
Status Served(const Status& status) {
  Cause cause = status.cause();
  cause.served = true;
  return status.With(cause);
}

Status NotRegular(const std::string& path, mode_t mode) {
  const FileKind kind = S_ISDIR(mode)                    ? FileKind::kFolder
                        : S_ISFIFO(mode)                 ? FileKind::kFifo
                        : S_ISCHR(mode) || S_ISBLK(mode) ? FileKind::kDevice
                        : S_ISSOCK(mode)                 ? FileKind::kSocket
                                                         : FileKind::kOther;
  return Status::Failure(Subject(path), Code::kNotRegularFile,
                         KindFacts{.kind = kind});
}

// The status flags of every descriptor opened here; F_SETFL sets them whole,
// O_DIRECT on or off.
constexpr int kStatusFlags = O_NONBLOCK;

Status OpenAt(int folder, const std::string& path, int access, int& fd,
              struct stat& info) {
  if (Status name = CheckName(path); !name.ok()) return name;
  // O_NONBLOCK keeps the open of a FIFO from waiting for a writer, and
  // O_NOCTTY a terminal from becoming ours; the check after opening then
  // refuses everything that is not a regular file.
  int opened;
  do {
    opened = ::openat(folder, path.c_str(),
                      access | kStatusFlags | O_NOCTTY | O_CLOEXEC);
  } while (opened < 0 && errno == EINTR);
  // A folder refuses an open for writing before it can be looked at.
  if (opened < 0 && errno == EISDIR) return NotRegular(path, S_IFDIR);
  if (opened < 0) return SystemFailure(path, errno);
  if (::fstat(opened, &info) != 0) {
    const int error = errno;
    ::close(opened);
    return SystemFailure(path, error);
  }
  if (!S_ISREG(info.st_mode)) {
    ::close(opened);
    return NotRegular(path, info.st_mode);
  }
  fd = opened;
  return Status::Ok();
}

// Where the volume of the file `fd`, on the device `device`, keeps it; the
// table of mounts, where it must be read, through `read_mounts`.
VolumeKind KindOf(int fd, std::uint64_t device,
                  const MountTableReader& read_mounts) {
  // A volume on a block device is a disk the block layer reaches, and a
  // flush of it goes to the device; that includes FUSE volumes on one (exFAT
  // and NTFS through exfat-fuse or ntfs-3g). Telling so costs no system
  // call. Every other volume has an anonymous device number, whose major is
  // 0: FUSE daemons and network file systems, but also these local ones.
  if (major(device) != 0) return {};
  constexpr unsigned long kBcachefsMagic = 0xca451a4e;  // not in the header
  constexpr unsigned long kZfsMagic = 0x2fc12fc1;       // not in the header
  static constexpr std::array<unsigned long, 6> kLocalWithoutDevice = {
      BTRFS_SUPER_MAGIC, kBcachefsMagic, kZfsMagic,
      TMPFS_MAGIC,       RAMFS_MAGIC,    OVERLAYFS_SUPER_MAGIC};
  struct statfs volume {};
  if (::fstatfs(fd, &volume) != 0) return {Storage::kServed};
  const auto type = static_cast<unsigned long>(volume.f_type);
  if (std::find(kLocalWithoutDevice.begin(), kLocalWithoutDevice.end(), type) !=
      kLocalWithoutDevice.end()) {
    return {};
  }
  return {Storage::kServed,
          type == CIFS_SUPER_MAGIC || type == SMB2_SUPER_MAGIC,
          type == FUSE_SUPER_MAGIC && IsDesktopShare(device, read_mounts)};
}

struct timespec TimespecOf(const FileTime& time) {
  return {static_cast<time_t>(time.seconds.time_since_epoch().count()),
          time.nanoseconds};
}

FileTime TimeOf(const struct stat& info) {
  return FileTime{
      std::chrono::sys_seconds{std::chrono::seconds{info.st_mtim.tv_sec}},
      info.st_mtim.tv_nsec};
}

// What a look at a file now found.
struct Looked {
  FileIdentity identity;
  std::int64_t size = 0;
  FileTime modified;
};

// Looks at the file `name` in the folder `folder` (with `flags`, as
// statx takes them) as it is now. On a served volume the server is asked:
// a client answers from its cache of sizes and times for a while (NFS's
// actimeo), where another client's write does not show. False, with errno,
// where the look failed.
bool LookNow(int folder, const char* name, int flags, Storage storage,
             Looked& looked) {
  if (storage == Storage::kServed) flags |= AT_STATX_FORCE_SYNC;
  struct statx info {};
  if (::statx(folder, name, flags, STATX_SIZE | STATX_MTIME | STATX_INO,
              &info) != 0) {
    return false;
  }
  looked.identity = FileIdentity(
      VolumeId(makedev(info.stx_dev_major, info.stx_dev_minor)), info.stx_ino);
  looked.size = static_cast<std::int64_t>(info.stx_size);
  looked.modified = FileTime{
      std::chrono::sys_seconds{std::chrono::seconds{info.stx_mtime.tv_sec}},
      static_cast<long>(info.stx_mtime.tv_nsec)};
  return true;
}

// Flushes the file `fd` with `sync` (fdatasync or fsync), again when
// interrupted.
Status Sync(int fd, const std::string& path, int (*sync)(int)) {
  int result;
  do {
    result = sync(fd);
  } while (result != 0 && errno == EINTR);
  if (result != 0) return SystemFailure(path, errno);
  return Status::Ok();
}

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

// Reads `length` bytes at `offset` of `fd` (the file `path`), all of them.
Status ReadFully(int fd, const std::string& path, std::int64_t offset,
                 char* out, std::size_t length) {
  while (length > 0) {
    const ssize_t got = ::pread(fd, out, length, offset);
    if (got < 0) {
      if (errno == EINTR) continue;
      return SystemFailure(path, errno);
    }
    if (got == 0) return EndedEarly(path);
    out += got;
    offset += got;
    length -= static_cast<std::size_t>(got);
  }
  return Status::Ok();
}

bool IsDotOrDotDot(const char* name) {
  return name[0] == '.' &&
         (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

// Lists the entries of a folder of one kind, following symbolic links.
enum class Kind { kRegular, kFolder };

// True when the entry of the folder `dir_fd` is of `kind`, following a
// symbolic link; a broken link is neither a file nor a folder.
bool IsOfKind(int dir_fd, const dirent& entry, Kind kind) {
  if (entry.d_type != DT_LNK && entry.d_type != DT_UNKNOWN) {
    return entry.d_type == (kind == Kind::kRegular ? DT_REG : DT_DIR);
  }
  struct stat info {};
  if (::fstatat(dir_fd, entry.d_name, &info, 0) != 0) return false;
  return kind == Kind::kRegular ? S_ISREG(info.st_mode) : S_ISDIR(info.st_mode);
}

// Lists the folder held as `folder_fd`, opened by `folder`, through a
// descriptor of its own, so that the listing reads the folder held,
// whatever now has its name.
Status ListOfKind(int folder_fd, const std::string& folder, Kind kind,
                  const std::function<bool(std::string_view)>* wanted,
                  std::vector<std::string>& names) {
  names.clear();
  int listed;
  do {
    listed = ::openat(folder_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  } while (listed < 0 && errno == EINTR);
  if (listed < 0) return SystemFailure(folder, errno);
  std::unique_ptr<DIR, int (*)(DIR*)> dir(::fdopendir(listed), &::closedir);
  if (!dir) {
    const int error = errno;
    ::close(listed);
    return SystemFailure(folder, error);
  }
  const int dir_fd = ::dirfd(dir.get());
  for (;;) {
    errno = 0;
    // readdir is safe on a stream of our own; readdir_r is deprecated.
    // cppcheck-suppress readdirCalled
    const dirent* entry = ::readdir(dir.get());
    if (entry == nullptr) {
      if (errno != 0) return SystemFailure(folder, errno);
      break;
    }
    if (IsDotOrDotDot(entry->d_name)) continue;
    const std::string_view name(entry->d_name);
    if (wanted != nullptr && !(*wanted)(name)) continue;
    if (IsOfKind(dir_fd, *entry, kind)) names.emplace_back(name);
  }
  return Status::Ok();
}

}  // namespace

Descriptor::Descriptor(Descriptor&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)) {}

Descriptor& Descriptor::operator=(Descriptor&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

Descriptor::~Descriptor() {
  if (fd_ >= 0) ::close(fd_);
}

int Descriptor::Release() { return std::exchange(fd_, -1); }

PosixFile::~PosixFile() { PosixFile::Close(); }

Status PosixFile::Failed(int error) const {
  return Marked(SystemFailure(path_, error));
}

Status PosixFile::Marked(const Status& status) const {
  // A closed file's volume is as it was told while the file was open (Close
  // tells it); a closed file cannot be asked.
  if (status.code() != Code::kSystem || (fd_.get() < 0 && !volume_) ||
      storage() != Storage::kServed) {
    return status;
  }
  return Served(status);
}

const VolumeKind& PosixFile::volume() const {
  if (!volume_)
    volume_ = KindOf(fd_.get(), identity_.volume().number(), *read_mounts_);
  return *volume_;
}

Status PosixFile::Current(std::int64_t& size, FileTime& modified) const {
  Looked looked;
  if (!LookNow(fd_.get(), "", AT_EMPTY_PATH, storage(), looked)) {
    return Failed(errno);
  }
  size = looked.size;
  modified = looked.modified;
  return Status::Ok();
}

Status PosixFile::CurrentAtName(AtName& at_name, std::int64_t& size,
                                FileTime& modified) const {
  // Symbolic links are followed, as the open followed them.
  Looked looked;
  if (!LookNow(folder_, path_.c_str(), 0, storage(), looked)) {
    if (errno != ENOENT && errno != ENOTDIR) return Failed(errno);
    at_name = AtName::kNothing;
    return Status::Ok();
  }
  at_name =
      looked.identity == identity_ ? AtName::kThisFile : AtName::kOtherFile;
  size = looked.size;
  modified = looked.modified;
  return Status::Ok();
}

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
  // length; in whole pages it suits every client.
  constexpr std::size_t kPage = 4096;
  const DirectAlignment pages{kPage, kPage};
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

enum class Held { kAll, kNotAll, kUnknown };

Held Counted(bool all) { return all ? Held::kAll : Held::kNotAll; }

// The page of the cache, which is the machine's: 4096 bytes on most, 16 KiB
// or 64 KiB on some arm64 kernels.
std::uint64_t PageSize() {
  static const auto page = static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
  return page;
}

// cachestat's answer, or kUnknown where the system does not offer it
// (before Linux 6.5, or a sandbox that refuses the call).
Held CountedByCachestat(int fd, std::uint64_t offset, std::uint64_t length) {
  static std::atomic<bool> offered{kCachestatCall >= 0};
  if (!offered.load(std::memory_order_relaxed)) return Held::kUnknown;
  CacheRange range{offset, length};
  CacheCounts counts{};
  if (::syscall(kCachestatCall, fd, &range, &counts, 0) != 0) {
    if (errno == ENOSYS || errno == EPERM) {
      offered.store(false, std::memory_order_relaxed);
    }
    return Held::kUnknown;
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
Held CountedByMapping(int fd, std::uint64_t offset, std::uint64_t length) {
  const std::uint64_t page = PageSize();
  const std::uint64_t start = offset / page * page;
  const auto size = static_cast<std::size_t>(offset + length - start);
  void* map = ::mmap(nullptr, size, PROT_READ, MAP_SHARED, fd,
                     static_cast<off_t>(start));
  if (map == MAP_FAILED) return Held::kUnknown;
  // A header's most (500 records) is ten pages of 4096 bytes.
  constexpr std::size_t kMostPages = 64;
  std::array<unsigned char, kMostPages> resident{};
  const std::size_t pages = (size + page - 1) / page;
  const bool told =
      pages <= resident.size() && ::mincore(map, size, resident.data()) == 0;
  ::munmap(map, size);
  if (!told) return Held::kUnknown;
  return Counted(std::all_of(resident.begin(), resident.begin() + pages,
                             [](unsigned char in) { return (in & 1) != 0; }));
}

// Whether the cache holds every page of `length` bytes at `offset` of the
// file `fd`. kUnknown where the system cannot tell: then the first read
// itself is the probe.
Held HeldByCache(int fd, std::int64_t offset, std::size_t length) {
  if (length == 0) return Held::kUnknown;
  const auto from = static_cast<std::uint64_t>(offset);
  const Held counted = CountedByCachestat(fd, from, length);
  return counted != Held::kUnknown ? counted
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
  switch (HeldByCache(fd, offset, length)) {
    case Held::kAll:
      return false;  // read through the cache, as a cached file is
    case Held::kNotAll:
      state_ = State::kUncached;
      ::posix_fadvise(fd, 0, 0, POSIX_FADV_RANDOM);
      return false;
    case Held::kUnknown:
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

void CacheProbe::LeaveUncached(int fd) const {
  // Advice only: pages another program dirtied meanwhile stay.
  if (state_ == State::kUncached) {
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
  }
}

Status PosixFile::ReadAt(std::int64_t offset, char* out,
                         std::size_t length) const {
  if (Status through = direct_.ThroughCache(fd_.get(), path_); !through.ok()) {
    return Marked(through);
  }
  return Marked(ReadFully(fd_.get(), path_, offset, out, length));
}

Status PosixFile::ReadStoredAt(std::int64_t offset, char* out,
                               std::size_t length) const {
  // A cold file on a disk of this machine is read directly: from the disk,
  // only the blocks asked for.
  if (!cache_.cached() && storage() == Storage::kLocal) {
    Status failure = Status::Ok();
    if (direct_.ReadAt(fd_.get(), path_, size_, offset, out, length, failure)) {
      return Status::Ok();
    }
    if (!failure.ok()) return Marked(failure);
  }
  if (storage() == Storage::kServed) {
    // A direct read goes to the server or the daemon: an NFS client answers
    // even a read after the advice below from its own cache, where another
    // client's write, or a program's on the server, does not show.
    Status failure = Status::Ok();
    if (direct_.ReadFromServer(fd_.get(), path_, offset, out, length,
                               failure)) {
      return Status::Ok();
    }
    if (!failure.ok()) return Marked(failure);
    // Where direct reads are refused: drops the clean cached pages of the
    // range, so that the read may go to the daemon or the server. Advice
    // only: where it is not taken, the read is answered as ReadAt's would
    // be.
    ::posix_fadvise(fd_.get(), offset, static_cast<off_t>(length),
                    POSIX_FADV_DONTNEED);
  }
  if (Status through = direct_.ThroughCache(fd_.get(), path_); !through.ok()) {
    return Marked(through);
  }
  return Marked(ReadFully(fd_.get(), path_, offset, out, length));
}

Status PosixFile::ReadLeanAt(std::int64_t offset, char* out,
                             std::size_t length) const {
  if (Status through = direct_.ThroughCache(fd_.get(), path_); !through.ok()) {
    return Marked(through);
  }
  if (cache_.AnsweredByCache(fd_.get(), offset, out, length)) {
    return Status::Ok();
  }
  return ReadAt(offset, out, length);
}

void PosixFile::LeaveUncached() const { cache_.LeaveUncached(fd_.get()); }

std::size_t PosixFile::cache_page() const {
  return static_cast<std::size_t>(PageSize());
}

Status PosixFile::ReplaceDirect(std::int64_t offset, const char* before,
                                const char* after, std::size_t length,
                                Direct& outcome) {
  return direct_.Replace(fd_.get(), path_, size_, offset, before, after, length,
                         outcome);
}

Status PosixFile::WriteAt(std::int64_t offset, const char* data,
                          std::size_t length) {
  if (Status through = direct_.ThroughCache(fd_.get(), path_); !through.ok()) {
    return Marked(through);
  }
  while (length > 0) {
    const ssize_t put = ::pwrite(fd_.get(), data, length, offset);
    if (put < 0) {
      if (errno == EINTR) continue;
      return Failed(errno);
    }
    data += put;
    offset += put;
    length -= static_cast<std::size_t>(put);
  }
  return Status::Ok();
}

namespace {

// The bytes a run of this tool locks while it holds a file: every byte a
// file can have, up to a bound no file reaches. Other programs lock a whole
// file to its end and beyond (a length of 0) or a range of their own; a
// lock of just this length is another run's, and is told apart by it.
constexpr off_t kRunLock = off_t{1} << 62;

struct flock WholeFile(short type) {
  struct flock range {};
  range.l_type = type;
  range.l_whence = SEEK_SET;
  range.l_start = 0;
  range.l_len = kRunLock;
  return range;
}

// True for the errors of a volume that keeps no locks of that kind.
bool NoLocksHere(int error) {
  return error == ENOLCK || error == EOPNOTSUPP || error == EINVAL ||
         error == ENOSYS;
}

// Who holds a lock that meets this run's: no one (ok), another run of this
// tool, or another program.
Status HolderOf(int fd, const std::string& path) {
  struct flock held = WholeFile(F_WRLCK);
  if (::fcntl(fd, F_OFD_GETLK, &held) != 0) {
    return NoLocksHere(errno) ? Status::Ok() : SystemFailure(path, errno);
  }
  if (held.l_type == F_UNLCK) return Status::Ok();
  bool run = held.l_start == 0 && held.l_len == kRunLock;
  if (run) {
    // An SMB client asks its server, which tells only that some lock meets
    // the range asked about, and answers with that range: a run's lock
    // seen that way could be any program's. Asked about a smaller range, a
    // lock whose own range is known is still told as the run's.
    struct flock inner = WholeFile(F_WRLCK);
    inner.l_start = 1;
    inner.l_len = kRunLock - 1;
    if (::fcntl(fd, F_OFD_GETLK, &inner) == 0 && inner.l_type != F_UNLCK &&
        inner.l_start != 0) {
      run = false;
    }
  }
  return Status::Failure(Subject(path),
                         run ? Code::kLockedByRun : Code::kLockedByOther);
}

}  // namespace

Status PosixFile::Hold() {
  // The lock other runs tell apart first, then the one flock sees.
  struct flock wanted = WholeFile(F_WRLCK);
  if (::fcntl(fd_.get(), F_OFD_SETLK, &wanted) != 0 && !NoLocksHere(errno)) {
    if (errno != EAGAIN && errno != EACCES) return Failed(errno);
    Status holder = HolderOf(fd_.get(), path_);
    // Let go meanwhile: held by someone all the same.
    return holder.ok() ? Status::Failure(Subject(path_), Code::kLockedByOther)
                       : holder;
  }
  // On SMB both kinds are one byte-range lock of the server's, which every
  // lock another program takes meets; a second from the same file would
  // meet the first, and so every file would be refused.
  if (volume().smb) return Status::Ok();
  if (::flock(fd_.get(), LOCK_EX | LOCK_NB) != 0 && !NoLocksHere(errno)) {
    return errno == EWOULDBLOCK
               ? Status::Failure(Subject(path_), Code::kLockedByOther)
               : Failed(errno);
  }
  return Status::Ok();
}

namespace {

// The flocks of the kernel's table of locks, by the file each is on. Taking
// a flock would tell too, but for that moment another run would meet it and
// refuse the file; a waiter's line ("->") holds none. Where the table
// numbers a volume's device otherwise than stat does (a btrfs subvolume),
// nothing is told, and the run's own flock meets the holder.
class PosixLocksSeen final : public LocksSeen {
 public:
  PosixLocksSeen() {
    std::ifstream table("/proc/locks");
    std::string line;
    while (std::getline(table, line)) {
      // "1: FLOCK  ADVISORY  WRITE 4242 08:01:393218 0 EOF"
      std::istringstream fields(line);
      std::string number;
      std::string kind;
      std::string mode;
      std::string access;
      std::string holder;
      std::string where;
      fields >> number >> kind >> mode >> access >> holder >> where;
      unsigned int major_number = 0;
      unsigned int minor_number = 0;
      std::uint64_t inode = 0;
      if (kind == "FLOCK" &&
          std::sscanf(where.c_str(), "%x:%x:%" SCNu64, &major_number,
                      &minor_number, &inode) == 3) {
        flocked_.emplace(::makedev(major_number, minor_number), inode);
      }
    }
  }

  bool Flocked(const FileIdentity& identity) const {
    return flocked_.contains({identity.volume().number(), identity.number()});
  }

 private:
  std::set<std::pair<std::uint64_t, std::uint64_t>> flocked_;
};

}  // namespace

Status PosixFile::CheckHold(const LocksSeen& seen) const {
  if (Status holder = HolderOf(fd_.get(), path_); !holder.ok()) return holder;
  if (volume().smb) return Status::Ok();  // the flock is the same lock there
  // The look was given by the file system that opened this file.
  if (static_cast<const PosixLocksSeen&>(seen).Flocked(identity_)) {
    return Status::Failure(Subject(path_), Code::kLockedByOther);
  }
  return Status::Ok();
}

Status PosixFile::EnsureTimeSettable() {
  // A local file system lets the owner set the times of any file it may
  // write; a FUSE daemon or a server decides for itself, and a capability
  // may let another user.
  if (storage() == Storage::kLocal && owner_ == ::geteuid()) {
    return Status::Ok();
  }
  return SetModifiedTime(modified_);
}

Status PosixFile::SetModifiedTime(const FileTime& time) {
  // Both times, always: exfat-fuse (Debian 12) ignores a new modification
  // time when the access time is left as it is (UTIME_OMIT), and answers 0.
  const struct timespec times[2] = {TimespecOf(accessed_), TimespecOf(time)};
  if (::futimens(fd_.get(), times) != 0) {
    // EPERM: only the file's owner may set its time.
    return Failed(errno);
  }
  return Status::Ok();
}

Status PosixFile::SetModifiedTimeToNow() {
  const struct timespec times[2] = {TimespecOf(accessed_), {0, UTIME_NOW}};
  if (::futimens(fd_.get(), times) != 0) return Failed(errno);
  return Status::Ok();
}

Status PosixFile::Flush() {
  // The rollback's flush of the old records (step R of docs/durability.md).
  // fdatasync writes the bytes and what is needed to find them again, not the
  // times: those go with the volume's flush.
  return Marked(Sync(fd_.get(), path_, ::fdatasync));
}

Status PosixFile::FlushWithTime() {
  // Steps 4 and 7 of docs/durability.md for a served file (premise P4).
  // fsync, unlike fdatasync, also writes the modification time; a FUSE
  // daemon and a network file system are asked to make both durable.
  return Marked(Sync(fd_.get(), path_, ::fsync));
}

Status PosixFile::FlushVolume() {
  // Steps 4 and 7 of docs/durability.md on a local volume. syncfs reports
  // the volume's write-back errors raised since this file was opened
  // (premise P3). It reaches the disk of a kLocal volume only: on FUSE
  // without a block device and on network file systems it sends nothing to
  // the daemon or the server (premise P4).
  if (::syncfs(fd_.get()) != 0) return SystemFailure(path_, errno);
  // FAT (vfat, msdos) has no flush of its own for a whole volume: syncfs
  // writes its blocks but asks the disk to flush nothing from its cache, so
  // a power cut may still lose them in any order. An fsync of one of its
  // files does ask, for the whole disk. So does an fsync on a FUSE volume on
  // a block device (exFAT through exfat-fuse, NTFS through ntfs-3g), whose
  // daemon hears nothing of syncfs: it flushes the device it keeps (premise
  // P4).
  struct statfs volume {};
  if (::fstatfs(fd_.get(), &volume) == 0 &&
      (volume.f_type == MSDOS_SUPER_MAGIC ||
       volume.f_type == FUSE_SUPER_MAGIC)) {
    int result;
    do {
      result = ::fsync(fd_.get());
    } while (result != 0 && errno == EINTR);
    if (result != 0) return SystemFailure(path_, errno);
  }
  return Status::Ok();
}

Status PosixFile::Close() {
  if (fd_.get() < 0) return Status::Ok();
  // Told while the descriptor is open, so that a failure at close on a share
  // is marked as the share's.
  static_cast<void>(volume());
  const int fd = fd_.Release();
  // A write-back failure may first show at close; it is never retried, since
  // the descriptor is gone whatever close answers.
  if (::close(fd) != 0 && errno != EINTR) return Failed(errno);
  return Status::Ok();
}

Status PosixFile::Open(const PosixFolder& folder, const std::string& name,
                       int access) {
  struct stat info {};
  int fd = -1;
  if (Status status = OpenAt(folder.fd_.get(), name, access, fd, info);
      !status.ok()) {
    if (status.code() != Code::kSystem) return status;
    // The desktop's bridge to a share refuses to open a file for update.
    struct stat named {};
    if (access != O_RDONLY &&
        ::fstatat(folder.fd_.get(), name.c_str(), &named, 0) == 0 &&
        major(named.st_dev) == 0 &&
        (named.st_dev == folder.device_
             ? folder.volume_.desktop
             : IsDesktopShare(named.st_dev, *folder.read_mounts_))) {
      return Status::Failure(Subject(name), Code::kDesktopShare);
    }
    if (folder.storage() == Storage::kServed && !name.starts_with('/')) {
      return Served(status);
    }
    return status;
  }
  fd_ = Descriptor(fd);
  folder_ = folder.fd_.get();
  path_ = name;
  size_ = info.st_size;
  modified_ = TimeOf(info);
  accessed_ = FileTime{
      std::chrono::sys_seconds{std::chrono::seconds{info.st_atim.tv_sec}},
      info.st_atim.tv_nsec};
  identity_ = FileIdentity(VolumeId(info.st_dev), info.st_ino);
  owner_ = info.st_uid;
  read_mounts_ = folder.read_mounts_;
  if (info.st_dev == folder.device_) volume_ = folder.volume_;
  return Status::Ok();
}

namespace {

// A folder is used with the file system that opened it.
const PosixFolder& Posix(const Folder& folder) {
  return static_cast<const PosixFolder&>(folder);
}

Status OpenFile(const Folder& folder, const std::string& name, int access,
                std::unique_ptr<File>& file) {
  file.reset();
  auto opened = std::make_unique<PosixFile>();
  if (Status status = opened->Open(Posix(folder), name, access); !status.ok()) {
    return status;
  }
  file = std::move(opened);
  return Status::Ok();
}

}  // namespace

Status PosixFileSystem::OpenFolder(const std::string& path,
                                   std::unique_ptr<Folder>& folder) {
  folder.reset();
  if (Status name = CheckName(path); !name.ok()) return name;
  // A handle to name files by, which reads nothing of the folder: it opens
  // where the files may be reached but the folder not listed, as a working
  // folder would.
  int opened;
  do {
    opened = ::open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  } while (opened < 0 && errno == EINTR);
  if (opened < 0) return SystemFailure(path, errno);
  auto held = std::make_unique<PosixFolder>();
  held->fd_ = Descriptor(opened);
  held->path_ = path;
  held->read_mounts_ = &read_mounts_;
  struct stat info {};
  if (::fstat(opened, &info) == 0) {
    held->device_ = info.st_dev;
    held->volume_ = KindOf(opened, info.st_dev, read_mounts_);
  } else {
    held->device_ = static_cast<std::uint64_t>(-1);  // no file's device
  }
  folder = std::move(held);
  return Status::Ok();
}

std::unique_ptr<LocksSeen> PosixFileSystem::LookAtLocks() {
  return std::make_unique<PosixLocksSeen>();
}

Status PosixFileSystem::OpenForReading(const Folder& folder,
                                       const std::string& name,
                                       std::unique_ptr<File>& file) {
  return OpenFile(folder, name, O_RDONLY, file);
}

Status PosixFileSystem::OpenForUpdate(const Folder& folder,
                                      const std::string& name,
                                      std::unique_ptr<File>& file) {
  return OpenFile(folder, name, O_RDWR, file);
}

Status PosixFileSystem::ListRegularFiles(
    const Folder& folder, const std::function<bool(std::string_view)>& wanted,
    std::vector<std::string>& names) {
  return ListOfKind(Posix(folder).fd_.get(), folder.path(), Kind::kRegular,
                    &wanted, names);
}

Status PosixFileSystem::ListSubfolders(const Folder& folder,
                                       std::vector<std::string>& names) {
  return ListOfKind(Posix(folder).fd_.get(), folder.path(), Kind::kFolder,
                    nullptr, names);
}

FileSystem& DefaultFileSystem() {
  static auto& files = *new PosixFileSystem;
  return files;
}

}  // namespace quorbel::platform
