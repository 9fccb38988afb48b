// The POSIX (Linux) side of the platform layer: the run's hold on a file,
// and the look at other programs' locks that a plan takes.

#include <fcntl.h>
#include <sys/file.h>
#include <sys/sysmacros.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <utility>

#include "platform/linux/file.h"
#include "platform/linux/file_system.h"

namespace quorbel::platform {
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
  return Status::Failure(
      Subject(path), run ? FileCode::kLockedByRun : FileCode::kLockedByOther);
}

}  // namespace

Status LinuxFile::Hold() {
  // The lock other runs tell apart first, then the one flock sees.
  struct flock wanted = WholeFile(F_WRLCK);
  if (::fcntl(fd_.get(), F_OFD_SETLK, &wanted) != 0 && !NoLocksHere(errno)) {
    if (errno != EAGAIN && errno != EACCES) return Failed(errno);
    Status holder = HolderOf(fd_.get(), path_);
    // Let go meanwhile: held by someone all the same.
    return holder.ok()
               ? Status::Failure(Subject(path_), FileCode::kLockedByOther)
               : holder;
  }
  // On SMB both kinds are one byte-range lock of the server's, which every
  // lock another program takes meets; a second from the same file would
  // meet the first, and so every file would be refused.
  if (volume().smb) return Status::Ok();
  if (::flock(fd_.get(), LOCK_EX | LOCK_NB) != 0 && !NoLocksHere(errno)) {
    return errno == EWOULDBLOCK
               ? Status::Failure(Subject(path_), FileCode::kLockedByOther)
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
class LinuxLocksSeen final : public LocksSeen {
 public:
  LinuxLocksSeen() {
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

Status LinuxFile::CheckHold(const LocksSeen& seen) const {
  if (Status holder = HolderOf(fd_.get(), path_); !holder.ok()) return holder;
  if (volume().smb) return Status::Ok();  // the flock is the same lock there
  // The look was given by the file system that opened this file.
  if (static_cast<const LinuxLocksSeen&>(seen).Flocked(identity_)) {
    return Status::Failure(Subject(path_), FileCode::kLockedByOther);
  }
  return Status::Ok();
}

std::unique_ptr<LocksSeen> LinuxFileSystem::LookAtLocks() {
  return std::make_unique<LinuxLocksSeen>();
}

}  // namespace quorbel::platform
