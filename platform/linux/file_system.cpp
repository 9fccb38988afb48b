// The POSIX (Linux) side of the platform layer: folders, files opened in
// them, their times and flushes, and listings.

#include "platform/linux/file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/errors.h"
#include "platform/file_system.h"
#include "platform/linux/file.h"
#include "platform/linux/mounts.h"

namespace quorbel::platform {

Status SystemFailure(const std::string& path, int error) {
  return Status::SystemFailure(Subject(path), ErrnoCause(error));
}

Status EndedEarly(const std::string& path) {
  return Status::Failure(Subject(path), BaseCode::kEndedEarly);
}

namespace {

Status CheckName(const std::string& path) {
  // The system would read the name only up to a NUL byte and so reach a
  // different file than the one the list names.
  if (path.find('\0') != std::string::npos) {
    return Status::Failure(Subject(path), FileCode::kNameHoldsNul);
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
  return Status::Failure(Subject(path), FileCode::kNotRegularFile,
                         KindFacts{.kind = kind});
}

// The mode of a file as ls shows it: "-rw-r--r--".
std::string ModeText(mode_t mode) {
  constexpr std::array<std::pair<mode_t, char>, 9> kBits = {{{S_IRUSR, 'r'},
                                                             {S_IWUSR, 'w'},
                                                             {S_IXUSR, 'x'},
                                                             {S_IRGRP, 'r'},
                                                             {S_IWGRP, 'w'},
                                                             {S_IXGRP, 'x'},
                                                             {S_IROTH, 'r'},
                                                             {S_IWOTH, 'w'},
                                                             {S_IXOTH, 'x'}}};
  std::string text = "-";
  for (const auto& [bit, letter] : kBits) {
    text += (mode & bit) != 0 ? letter : '-';
  }
  return text;
}

// The name of the user `uid`, or its number where the system knows none.
std::string UserName(uid_t uid) {
  constexpr std::size_t kEntryBytes = 16384;  // ample for any passwd entry
  std::vector<char> buffer(kEntryBytes);
  struct passwd entry {};
  struct passwd* found = nullptr;
  if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 &&
      found != nullptr) {
    return found->pw_name;
  }
  return std::to_string(uid);
}

// This user may not write `path`, whose rights are `info`'s.
Status NotWritable(const std::string& path, const struct stat& info) {
  return Status::Failure(Subject(path), FileCode::kNotWritable,
                         WriteRightFacts{.owner = UserName(info.st_uid),
                                         .own = info.st_uid == ::geteuid(),
                                         .mode = ModeText(info.st_mode)});
}

// Where an open for writing of `name` in `folder` was refused: the file's
// rights, where it is they that refuse this user the write, as the system
// judges them (owner, mode, ACL); else ok, and the refusal stands as the
// system gave it (a folder on the way this user may not search, say).
Status WriteRightRefusal(int folder, const std::string& name) {
  struct stat info {};
  if (::fstatat(folder, name.c_str(), &info, 0) != 0 ||
      !S_ISREG(info.st_mode) ||
      ::faccessat(folder, name.c_str(), W_OK, AT_EACCESS) == 0 ||
      errno != EACCES) {
    return Status::Ok();
  }
  return NotWritable(name, info);
}

Status OpenAt(int folder, const std::string& path, int access, int& fd,
              struct stat& info) {
  if (Status name = CheckName(path); !name.ok()) return name;
  // O_NONBLOCK keeps the open of a FIFO from waiting for a writer, and
  // O_NOCTTY a terminal from becoming ours; the check after opening then
  // refuses everything that is not a regular file.
  // O_NOATIME: reading a header moves no access time, which on a FAT or
  // exFAT card would rewrite the file's directory entry (exFAT's driver
  // writes every time of it anew, as UTC), so that a file only looked at,
  // or refused, would not be left as it was. The system allows it to the
  // file's owner (udisks2's uid= makes the user the owner of a card's
  // files); for another owner's file the open goes on without it.
  const auto open_with = [&](int flags) {
    int got;
    do {
      got = ::openat(folder, path.c_str(),
                     flags | access | kStatusFlags | O_NOCTTY | O_CLOEXEC);
    } while (got < 0 && errno == EINTR);
    return got;
  };
  int opened = open_with(O_NOATIME);
  if (opened < 0 && errno == EPERM) opened = open_with(0);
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

// The kernel's time zone (sys_tz), in minutes west of UTC: 0 unless the
// machine set it at boot, as one whose hardware clock keeps local time
// does. The C library's gettimeofday no longer tells it, the system call
// does.
int KernelMinutesWest() {
  struct timezone zone {};
  if (::syscall(SYS_gettimeofday, nullptr, &zone) != 0) return 0;
  return zone.tz_minuteswest;
}

// How a volume on a disk keeps its times: FAT and exFAT by a wall clock,
// read by the kernel at the offset its mount's options give
// (ClockOf).
VolumeKind KindOfDisk(int fd, std::uint64_t device,
                      const MountTableReader& read_mounts) {
  struct statfs volume {};
  if (::fstatfs(fd, &volume) != 0) return {};
  const auto type = static_cast<unsigned long>(volume.f_type);
  if (type != MSDOS_SUPER_MAGIC && type != EXFAT_SUPER_MAGIC) return {};
  const std::optional<Mount> mount = MountOf(device, read_mounts);
  const VolumeClockReading clock =
      ClockOf(type == MSDOS_SUPER_MAGIC ? "vfat" : "exfat",
              mount ? mount->options : "", KernelMinutesWest());
  VolumeKind kind;
  kind.clock = clock.clock;
  kind.clock_offset = clock.offset;
  // statfs tells FAT12, FAT16 and FAT32 apart no more than the kernel's
  // name for them does.
  kind.file_system_name = type == MSDOS_SUPER_MAGIC ? "FAT" : "exFAT";
  if (mount) kind.volume_name = mount->point;
  return kind;
}

// Where the volume of the file `fd`, on the device `device`, keeps it; the
// table of mounts, where it must be read, through `read_mounts`.
VolumeKind KindOf(int fd, std::uint64_t device,
                  const MountTableReader& read_mounts) {
  // A volume on a block device is a disk the block layer reaches, and a
  // flush of it goes to the device; that includes FUSE volumes on one (exFAT
  // and NTFS through exfat-fuse or ntfs-3g). Every other volume has an
  // anonymous device number, whose major is 0: FUSE daemons and network
  // file systems, but also these local ones.
  if (major(device) != 0) return KindOfDisk(fd, device, read_mounts);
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
  VolumeKind kind{
      Storage::kServed, type == CIFS_SUPER_MAGIC || type == SMB2_SUPER_MAGIC,
      type == FUSE_SUPER_MAGIC && IsDesktopShare(device, read_mounts)};
  // NFS sends a direct write that fits one WRITE as a synchronous one
  // (FILE_SYNC), which the server writes and commits, with the time it
  // moves, before it answers; a bigger one goes as several, each committed
  // apart. On SMB a write is followed by the FLUSH that cifs sends before
  // it sets a time (LinuxFile::WriteDurablyAt), which the server (Samba,
  // Windows) answers once the data and the time the write moved are on its
  // disk; a mount that sends no FLUSH for a flush (nostrictsync) leaves only
  // the old path, which flushes the file apart from writing it.
  if (type == NFS_SUPER_MAGIC || kind.smb) {
    const std::string options = MountOptions(device, read_mounts);
    if (!kind.smb || !HasOption(options, "nostrictsync")) {
      kind.durable_write =
          static_cast<std::size_t>(OptionNumber(options, "wsize"));
    }
  }
  return kind;
}

struct timespec TimespecOf(const FileTime& time) {
  return {static_cast<time_t>(time.seconds.time_since_epoch().count()),
          time.nanoseconds};
}

// SMB carries a time in ticks of 100 ns.
constexpr std::chrono::nanoseconds kSmbTick{100};

// The clock's time now, in whole ticks as SMB carries it: as fine as the
// server keeps it on a disk of finer times.
FileTime NowInTicks() {
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  const auto seconds = std::chrono::floor<std::chrono::seconds>(now);
  auto within =
      std::chrono::duration_cast<std::chrono::nanoseconds>(now - seconds);
  within -= within % kSmbTick;
  return FileTime{std::chrono::sys_seconds{seconds},
                  static_cast<long>(within.count())};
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

LinuxFile::~LinuxFile() { LinuxFile::Close(); }

Status LinuxFile::Failed(int error) const {
  return Marked(SystemFailure(path_, error));
}

Status LinuxFile::Marked(const Status& status) const {
  // A closed file's volume is as it was told while the file was open (Close
  // tells it); a closed file cannot be asked.
  if (status.code() != BaseCode::kSystem || (fd_.get() < 0 && !volume_) ||
      storage() != Storage::kServed) {
    return status;
  }
  return Served(status);
}

const VolumeKind& LinuxFile::volume() const {
  if (!volume_)
    volume_ = KindOf(fd_.get(), identity_.volume().number(), *read_mounts_);
  return *volume_;
}

Status LinuxFile::Current(std::int64_t& size, FileTime& modified) const {
  Looked looked;
  if (!LookNow(fd_.get(), "", AT_EMPTY_PATH, storage(), looked)) {
    return Failed(errno);
  }
  size = looked.size;
  modified = looked.modified;
  return Status::Ok();
}

Status LinuxFile::CurrentAtName(AtName& at_name, std::int64_t& size,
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

Status LinuxFile::ReadAt(std::int64_t offset, char* out,
                         std::size_t length) const {
  if (Status through = direct_.ThroughCache(fd_.get(), path_); !through.ok()) {
    return Marked(through);
  }
  return Marked(ReadFully(fd_.get(), path_, offset, out, length));
}

Status LinuxFile::ReadStoredAt(std::int64_t offset, char* out,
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

Status LinuxFile::ReadLeanAt(std::int64_t offset, char* out,
                             std::size_t length) const {
  if (Status through = direct_.ThroughCache(fd_.get(), path_); !through.ok()) {
    return Marked(through);
  }
  if (cache_.AnsweredByCache(fd_.get(), offset, out, length)) {
    return Status::Ok();
  }
  return ReadAt(offset, out, length);
}

void LinuxFile::LeaveUncached() const { cache_.LeaveUncached(fd_.get()); }

Status LinuxFile::ReplaceDirect(std::int64_t offset, const char* before,
                                const char* after, std::size_t length,
                                Direct& outcome) {
  return direct_.Replace(fd_.get(), path_, size_, offset, before, after, length,
                         outcome);
}

Status LinuxFile::WriteDurablyAt(std::int64_t offset, const char* data,
                                 std::size_t length,
                                 std::optional<FileTime>& moved_to) {
  moved_to.reset();
  if (!volume().smb) {
    // NFS's WRITE comes back committed, with the time the server gave it.
    return Marked(
        direct_.WriteToServer(fd_.get(), path_, offset, data, length));
  }
  // cifs takes no direct write on a file opened for the cache (EINVAL), and
  // its WRITE leaves the bytes in the server's cache. cifs (Linux 5.5 on)
  // writes a file back and sends a FLUSH before it sets the file's time, so
  // that the server cannot move that time again for the write: the server
  // answers that FLUSH once the new header is on its disk, under the time
  // its write moved. The time is set to now after it because an SMB server
  // keeps a time set through an open over the open's later writes (the ask
  // whether it may be set was one) and moves a time left to it once more as
  // the file closes. The time set needs no flush of its own: the one on the
  // server's disk is already a new one.
  if (Status written = WriteAt(offset, data, length); !written.ok()) {
    return written;
  }
  // Now, in whole ticks as SMB carries it: a share that keeps such a time
  // as it was set then holds this one, and the check after the write needs
  // no round trip to learn it.
  const FileTime now = NowInTicks();
  if (Status set = SetModifiedTime(now); !set.ok()) return set;
  if (KeepsTimesAsSet(now)) moved_to = now;
  return Status::Ok();
}

bool LinuxFile::KeepsTimesAsSet(const FileTime& set) const {
  if (times_as_set_ == nullptr) return false;
  switch (times_as_set_->kept()) {
    case TimesAsSet::Kept::kAsSet:
      return true;
    case TimesAsSet::Kept::kOtherwise:
      return false;
    case TimesAsSet::Kept::kUnknown:
      break;
  }
  std::int64_t size = 0;
  FileTime held;
  if (!Current(size, held).ok()) return false;
  times_as_set_->Learn(held == set);
  return held == set;
}

Status LinuxFile::WriteAt(std::int64_t offset, const char* data,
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

Status LinuxFile::EnsureTimeSettable() {
  // A local file system lets the owner set the times of any file it may
  // write; a FUSE daemon or a server decides for itself, and a capability
  // may let another user.
  if (storage() == Storage::kLocal && owner_ == ::geteuid()) {
    return Status::Ok();
  }
  if (settable_times_ != nullptr && settable_times_->Known(owner_)) {
    return Status::Ok();
  }
  Status set = SetModifiedTime(modified_);
  if (set.ok() && settable_times_ != nullptr) settable_times_->Learn(owner_);
  return set;
}

Status LinuxFile::SetModifiedTime(const FileTime& time) {
  // Both times, always: exfat-fuse (Debian 12) ignores a new modification
  // time when the access time is left as it is (UTIME_OMIT), and answers 0.
  const struct timespec times[2] = {TimespecOf(accessed_), TimespecOf(time)};
  if (::futimens(fd_.get(), times) != 0) {
    // EPERM: only the file's owner may set its time.
    return Failed(errno);
  }
  return Status::Ok();
}

Status LinuxFile::SetModifiedTimeToNow() {
  const struct timespec times[2] = {TimespecOf(accessed_), {0, UTIME_NOW}};
  if (::futimens(fd_.get(), times) != 0) return Failed(errno);
  return Status::Ok();
}

Status LinuxFile::Flush() {
  // The rollback's flush of the old records (step R of docs/durability.md).
  // fdatasync writes the bytes and what is needed to find them again, not the
  // times: those go with the volume's flush.
  return Marked(Sync(fd_.get(), path_, ::fdatasync));
}

Status LinuxFile::FlushWithTime() {
  // Steps 4 and 7 of docs/durability.md for a served file (premise P4).
  // fsync, unlike fdatasync, also writes the modification time; a FUSE
  // daemon and a network file system are asked to make both durable.
  return Marked(Sync(fd_.get(), path_, ::fsync));
}

Status LinuxFile::FlushVolume() {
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

Status LinuxFile::CheckWritable() const {
  // Asked of the open file itself (faccessat2's AT_EMPTY_PATH), for this
  // user's effective ids: its owner, mode and ACL, and a volume mounted
  // read-only, as the open for writing would meet them.
  if (::faccessat(fd_.get(), "", W_OK, AT_EACCESS | AT_EMPTY_PATH) == 0) {
    return Status::Ok();
  }
  const int error = errno;
  if (error == EROFS) return Failed(error);
  // Anything else is not told here (EINVAL: a system without faccessat2):
  // the run's open meets it.
  struct stat info {};
  if (error != EACCES || ::fstat(fd_.get(), &info) != 0) return Status::Ok();
  return NotWritable(path_, info);
}

Status LinuxFile::Close() {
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

Status LinuxFile::Open(const LinuxFolder& folder, const std::string& name,
                       int access) {
  struct stat info {};
  int fd = -1;
  if (Status status = OpenAt(folder.fd_.get(), name, access, fd, info);
      !status.ok()) {
    if (status.code() != BaseCode::kSystem) return status;
    // The desktop's bridge to a share refuses to open a file for update.
    struct stat named {};
    if (access != O_RDONLY &&
        ::fstatat(folder.fd_.get(), name.c_str(), &named, 0) == 0 &&
        major(named.st_dev) == 0 &&
        (named.st_dev == folder.device_
             ? folder.volume_.desktop
             : IsDesktopShare(named.st_dev, *folder.read_mounts_))) {
      return Status::Failure(Subject(name), FileCode::kDesktopShare);
    }
    if (access != O_RDONLY &&
        status.cause().error == SystemError::kAccessDenied) {
      if (Status rights = WriteRightRefusal(folder.fd_.get(), name);
          !rights.ok()) {
        return rights;
      }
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
  if (info.st_dev == folder.device_) {
    volume_ = folder.volume_;
    settable_times_ = &folder.settable_times_;
    times_as_set_ = &folder.times_as_set_;
  }
  return Status::Ok();
}

namespace {

// A folder is used with the file system that opened it.
const LinuxFolder& Linux(const Folder& folder) {
  return static_cast<const LinuxFolder&>(folder);
}

// Opens `name` with `access`, and for an update takes the run's hold
// (`held`, where asked).
Status OpenFile(const Folder& folder, const std::string& name, int access,
                std::unique_ptr<File>& file, Status* held = nullptr) {
  file.reset();
  auto opened = std::make_unique<LinuxFile>();
  if (Status status = opened->Open(Linux(folder), name, access); !status.ok()) {
    return status;
  }
  if (held != nullptr) *held = opened->Hold();
  file = std::move(opened);
  return Status::Ok();
}

}  // namespace

Status LinuxFileSystem::OpenFolder(const std::string& path,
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
  auto held = std::make_unique<LinuxFolder>();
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

Status LinuxFileSystem::OpenForReading(const Folder& folder,
                                       const std::string& name,
                                       std::unique_ptr<File>& file) {
  return OpenFile(folder, name, O_RDONLY, file);
}

Status LinuxFileSystem::OpenForUpdate(const Folder& folder,
                                      const std::string& name,
                                      std::unique_ptr<File>& file,
                                      Status& held) {
  return OpenFile(folder, name, O_RDWR, file, &held);
}

Status LinuxFileSystem::ListRegularFiles(
    const Folder& folder, const std::function<bool(std::string_view)>& wanted,
    std::vector<std::string>& names) {
  return ListOfKind(Linux(folder).fd_.get(), folder.path(), Kind::kRegular,
                    &wanted, names);
}

Status LinuxFileSystem::ListSubfolders(const Folder& folder,
                                       std::vector<std::string>& names) {
  return ListOfKind(Linux(folder).fd_.get(), folder.path(), Kind::kFolder,
                    nullptr, names);
}

FileSystem& DefaultFileSystem() {
  static auto& files = *new LinuxFileSystem;
  return files;
}

}  // namespace quorbel::platform
