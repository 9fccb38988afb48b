#pragma once

// What the header and list code and the run are handed to reach files: a
// file system, which opens folders and the files in them and lists them.
// Only these operations are seen above the platform layer, so another
// platform can be added beside this one (linux/file_system.h is Linux's),
// and a test can hand the run a file system that fails where it wants, or
// one held in memory (testing/memory_file_system.h).
//
// Every operation reports failure as a Status holding a code, its facts (the
// kind of the system's error and its own words among them) and the file or
// folder as it was named, from which texts/ makes the words a user reads;
// none throws or aborts.
//
// Names and paths are bytes, as a list holds them, written as the system's
// PathSyntax (system.h) writes them. On a system whose names are bytes
// (Linux) any name but one holding a NUL byte can be asked for. A system
// whose names are UTF-16 (Windows) takes them as UTF-8 and lists them so:
// a name it cannot hold (bytes that are no UTF-8, a character its volume
// refuses) is refused as SystemError::kNameNotAllowed, never reached by
// another name.
//
// Threads: a FileSystem's calls, and a Folder's, may be made from several
// threads at once (a listing left waiting on a volume that does not answer
// may still be under way when the window opens another folder); a File, and
// a LocksSeen, belong to one thread at a time, the run's, which may hand
// them on but never shares them.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/status.h"

namespace quorbel::platform {

// The refusals of the file system (see Code).
enum class FileCode {
  kNameHoldsNul,
  kNotRegularFile,
  kLockedByOther,  // another program holds a lock on it
  kLockedByRun,    // another run of this tool is restamping it
  kDesktopShare,   // a share opened through the desktop (gvfs): no file of
                   // it can be changed in place
  kNotWritable,    // its rights do not let this user write it
  kCount,
};
inline constexpr std::string_view kFileCodeNames[] = {
    "name-holds-nul", "not-a-regular-file", "locked-by-other",
    "locked-by-run",  "desktop-share",      "not-writable"};
static_assert(std::size(kFileCodeNames) ==
              static_cast<std::size_t>(FileCode::kCount));
inline constexpr CodeFamily kFileCodes{"file", kFileCodeNames};
constexpr const CodeFamily& FamilyOf(FileCode /*code*/) { return kFileCodes; }

// What a name that is no regular file names: the facts of kNotRegularFile.
enum class FileKind { kOther, kFolder, kFifo, kDevice, kSocket };
struct KindFacts {
  FileKind kind = FileKind::kOther;
};

// Why this user may not write a file, by its rights: the facts of
// kNotWritable. Where the system judges by owner and mode, the owner's name
// (its number where the system has none), whether that is this user, and the
// mode as ls shows it ("-r--r--r--"); where a file is marked read-only
// (Windows' attribute), that.
struct WriteRightFacts {
  std::string owner{};
  bool own = false;
  std::string mode{};
  bool read_only_attribute = false;
};

// A file's modification time as the file system holds it. The nanoseconds
// stand apart from the seconds: 64-bit nanoseconds since 1970 end in 2262,
// while a file system such as tmpfs holds times far later, which must come
// back unchanged when a file's old time is put back.
struct FileTime {
  std::chrono::sys_seconds seconds;  // the whole second
  long nanoseconds = 0;              // within it
  bool operator==(const FileTime&) const = default;
};

// Which volume a file is on, as its file system tells volumes apart: the
// same for every file of one volume. Only the file system that made it
// reads what it holds (a device number on Linux).
class VolumeId {
 public:
  VolumeId() = default;
  explicit VolumeId(std::uint64_t number) : number_(number) {}
  std::uint64_t number() const { return number_; }
  auto operator<=>(const VolumeId&) const = default;

 private:
  std::uint64_t number_ = 0;
};

// Which file a name reaches: two names that reach the same file (links, "..",
// the same name twice) have the same identity. Only the file system that
// made it reads what it holds: the file's number on its volume (an inode on
// Linux), in as many as 128 bits.
class FileIdentity {
 public:
  FileIdentity() = default;
  FileIdentity(VolumeId volume, std::uint64_t number,
               std::uint64_t number_high = 0)
      : volume_(volume), number_(number), number_high_(number_high) {}
  // The volume the file is on: files of one volume share it.
  VolumeId volume() const { return volume_; }
  std::uint64_t number() const { return number_; }
  std::uint64_t number_high() const { return number_high_; }
  auto operator<=>(const FileIdentity&) const = default;

 private:
  VolumeId volume_;
  std::uint64_t number_ = 0;
  std::uint64_t number_high_ = 0;
};

// Where a file's volume keeps its bytes, as the system reports it: the
// volume's file-system type and, for FUSE, whether it has a block device.
enum class Storage {
  // A disk of this machine (a FUSE volume on a block device included), or
  // memory. Every program on the machine reads and writes its files through
  // the one page cache, and one flush of the volume reaches the disk.
  kLocal,
  // Kept by a FUSE daemon without a block device (fuse2fs on an image,
  // sshfs) or by a server (NFS, SMB), or a file system not known to be
  // local. A flush of the volume need not reach the storage, so each file is
  // flushed itself, and the cache may hold what the storage no longer does.
  kServed,
};

// How a file's volume keeps its modification time. Linux's own file
// systems, NTFS and shares keep an instant (UTC). FAT keeps the wall clock
// of whoever wrote the file, with no zone: a Windows PC or a camera writes
// its local time, Linux the UTC fields or its local time as its mount and
// its kernel's zone (sys_tz) say. exFAT adds to each entry an offset from
// UTC, which Windows and Linux set and a camera may leave unset; the system
// reads a set one, but shows no one which entries had it.
enum class VolumeClock {
  kUtc,
  kWallClock,  // FAT
  kExfat,
};

// A file's volume: where it keeps its bytes; whether it is an SMB share
// (Windows and Samba servers), whose locks of every kind are one lock; and
// whether it is a share opened through the desktop (GNOME's gvfs, whose
// FUSE bridge opens no file for update and sets times only by name, in
// whole seconds).
//
// `durable_write` is the most bytes one write may carry to reach the
// server's disk on its own, with the time it moves, in one commit: on NFS
// one synchronous WRITE (a direct write the size of the mount's wsize or
// less), on SMB one WRITE and the FLUSH after it (the mount's wsize, where
// a flush sends a FLUSH); 0 where no write does.
//
// `clock` is how it keeps times, and `clock_offset` the offset east of UTC
// the system took a wall-clock time of it to be in when it turned it into
// the time it reports (the reported instant is the stored fields less
// it): on Linux the mount's tz=UTC or time_offset=, else the kernel's zone;
// on Windows the zone's offset today.
struct VolumeKind {
  Storage storage = Storage::kLocal;
  bool smb = false;
  bool desktop = false;
  std::size_t durable_write = 0;
  VolumeClock clock = VolumeClock::kUtc;
  std::chrono::seconds clock_offset{0};
  // Where `clock` is not kUtc: the volume as a user knows it (where it is
  // mounted, its drive) and its file system's name ("FAT", "exFAT").
  std::string volume_name{};
  std::string file_system_name{};
};

// What a file's name leads to now, which another program may have changed.
enum class AtName { kThisFile, kOtherFile, kNothing };

// What a replacement of bytes by direct I/O did.
enum class Direct {
  kReplaced,    // the blocks hold the new bytes
  kChanged,     // they did not hold the old ones: nothing was written
  kNotOffered,  // no direct I/O here: nothing was read or written
  kReadFailed,  // nothing was written
  kWriteFailed  // what the blocks hold is unknown
};

// A look at the locks the system shows taken on files, taken once for a
// whole plan (the table of locks is read once, not for each file) and
// handed to each file's CheckHold. Only the file system that gave it reads
// it.
class LocksSeen {
 public:
  LocksSeen() = default;
  LocksSeen(const LocksSeen&) = delete;
  LocksSeen& operator=(const LocksSeen&) = delete;
  virtual ~LocksSeen() = default;
};

// An open folder, which file names are taken relative to: a run that holds
// it names the files of the folder it began in, even should that folder be
// renamed, or another take its name, while the run goes on. Used only with
// the file system that opened it.
class Folder {
 public:
  virtual ~Folder() = default;
  // The path it was opened by, which a user is shown.
  virtual const std::string& path() const = 0;
  // Whether the folder's volume keeps its bytes on this machine; the files
  // in it live on the same volume, unless a name leads elsewhere.
  virtual Storage storage() const = 0;
};

// An open regular file. Closed when destroyed; Close() reports the outcome.
class File {
 public:
  File() = default;
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  virtual ~File() = default;

  // Size in bytes, modification time and identity as they were when the
  // file was opened.
  virtual std::int64_t size() const = 0;
  virtual const FileTime& modified() const = 0;
  virtual const FileIdentity& identity() const = 0;
  // The name the file was opened by (relative to its folder, or a path),
  // which its failures carry.
  virtual const std::string& path() const = 0;
  // Where the file's volume keeps its bytes; a volume whose type cannot be
  // told counts as kServed, which is never less safe.
  Storage storage() const { return volume().storage; }
  virtual const VolumeKind& volume() const = 0;
  // The size and modification time now, which another program may have
  // changed; on a kServed volume, as the server holds them.
  virtual Status Current(std::int64_t& size, FileTime& modified) const = 0;
  // What the name the file was opened by leads to now and, when that is this
  // file, its size and modification time: one look-up by name tells both. A
  // name that leads nowhere is kNothing, not a failure.
  virtual Status CurrentAtName(AtName& at_name, std::int64_t& size,
                               FileTime& modified) const = 0;

  // Reads exactly `length` bytes at `offset`; fewer bytes is a failure,
  // BaseCode::kEndedEarly when the file ends before them.
  virtual Status ReadAt(std::int64_t offset, char* out,
                        std::size_t length) const = 0;
  // As ReadAt, but from the storage where that is not the cache: on a
  // kServed volume the daemon or the server is asked, with a direct read
  // past what this machine has cached, so that another machine's write, or
  // a program's on the server, shows; a cold file (cached() false) on a
  // kLocal volume is read directly, where the volume offers direct I/O.
  // ReadAt where nothing stands between the cache and the storage.
  virtual Status ReadStoredAt(std::int64_t offset, char* out,
                              std::size_t length) const;

  // The cache hints, for a system that tells a program what its cache
  // holds of a file. Where it does not, every file counts as cached: a lean
  // read is ReadAt, and the hints do nothing.
  //
  // As ReadAt, but bytes that this machine's cache does not hold are read
  // without reading ahead past them (a cold volume then reads only the
  // header, not the data after it), and cached() turns false.
  virtual Status ReadLeanAt(std::int64_t offset, char* out,
                            std::size_t length) const;
  // False once ReadLeanAt found bytes that were not in the cache: the file
  // is cold, and a direct write costs it less than one through the cache.
  virtual bool cached() const { return true; }
  // Tells ReadLeanAt that the file is likely cold (others of its volume
  // were): it turns read-ahead off before its first read.
  virtual void ExpectUncached() {}
  // Where ReadLeanAt found the file cold, drops from the cache what it read,
  // so that a file only looked at stays as cold as it was.
  virtual void LeaveUncached() const {}

  // The page of the system's cache that holds the file's bytes: the system
  // writes a file back to its storage a page at a time or less, so that
  // bytes of one page that go in one write reach the storage together.
  virtual std::size_t cache_page() const = 0;

  // The direct path, for a system that offers direct I/O; elsewhere
  // ReplaceDirect is kNotOffered and the caller writes through the cache.
  //
  // Whether the file's volume offers direct I/O (an alignment for it).
  virtual bool OffersDirect() const { return false; }
  using Direct = platform::Direct;
  // Puts `after` in place of `before` (`length` bytes at `offset`) with a
  // direct read and a direct write of the aligned blocks of the storage that
  // hold them, with no other call between: the read, which reaches the
  // storage and not a cache, is the check that the file still holds
  // `before`. kNotOffered where the volume reports no alignment for direct
  // I/O (tmpfs, FUSE, FAT, btrfs), refuses it, or the blocks reach past the
  // file's end; the caller then writes through the cache. Whether I/O is
  // direct is the file system's to arrange: Linux turns it on for the open
  // file; a system that decides it only as a file is opened (Windows'
  // unbuffered handles) opens the file once more for this.
  virtual Status ReplaceDirect(std::int64_t offset, const char* before,
                               const char* after, std::size_t length,
                               Direct& outcome);
  // Writes `length` bytes at `offset` (volume().durable_write at most) in
  // one write that reaches the storage on its own, with the time it moves:
  // when it returns, the file holds them and its new time, on the storage.
  // Asked only where the volume says it makes such a write (durable_write);
  // elsewhere the write and a flush with the time. `moved_to` is that new
  // time as the storage holds it, where the write knows it without asking
  // the storage again (it set the time, on a volume seen to keep a time as
  // set); else none, and a caller that needs it looks (Current).
  virtual Status WriteDurablyAt(std::int64_t offset, const char* data,
                                std::size_t length,
                                std::optional<FileTime>& moved_to);
  // Writes exactly `length` bytes at `offset`.
  virtual Status WriteAt(std::int64_t offset, const char* data,
                         std::size_t length) = 0;
  // For a file opened only for reading, whose header is planned: the same
  // refusal as the hold of OpenForUpdate would meet now, taking nothing. `seen`
  // is the look at the locks that the file's file system gave for the whole
  // plan. Ok where the system cannot look without taking a lock itself (a
  // system of share modes), as a system that does not say: then the plan
  // does not know, and the run's hold still meets it.
  virtual Status CheckHold(const LocksSeen& seen) const;
  // For a file opened only for reading, whose header is planned: the refusal
  // that OpenForUpdate would meet now by the file's rights (kNotWritable) or
  // a volume mounted read-only, as the system judges them, opening nothing
  // for writing. Ok where the system does not tell: the run's open meets it.
  virtual Status CheckWritable() const;

  // Ok when SetModifiedTime may be expected to succeed: on a kLocal volume
  // the owner always may, which costs no system call; elsewhere, or for
  // another user, the time the file already has is set again to find out
  // (so this may set the time, to the one the file has).
  virtual Status EnsureTimeSettable() = 0;
  // Sets the modification time to `time`, nanoseconds included (only the
  // file's owner may), or to the present moment (anyone who may write it).
  // The access time is set again as it was when the file was opened.
  virtual Status SetModifiedTime(const FileTime& time) = 0;
  virtual Status SetModifiedTimeToNow() = 0;
  // Waits until the file's bytes written so far are on stable storage, and
  // reports a write-back error the system met on the way.
  virtual Status Flush() = 0;
  // The same for the file's bytes and its metadata, its modification time
  // included.
  virtual Status FlushWithTime() = 0;
  // The same for everything on the file's volume, the file's metadata (its
  // modification time) included, for the whole volume at once.
  virtual Status FlushVolume() = 0;
  // Flushes of several files at once go through FileSystem::Flush, which
  // knows what a flush of each reaches.
  // Closes the file; later calls find it closed and report nothing.
  virtual Status Close() = 0;
};

// Opens folders and the files in them, and lists them.
class FileSystem {
 public:
  FileSystem() = default;
  FileSystem(const FileSystem&) = delete;
  FileSystem& operator=(const FileSystem&) = delete;
  virtual ~FileSystem() = default;

  // Opens the folder `path` (absolute, or from the process's working
  // folder). Only its files' names need be reachable: a folder that cannot
  // be listed opens.
  virtual Status OpenFolder(const std::string& path,
                            std::unique_ptr<Folder>& folder) = 0;

  // Opens the existing regular file `name` in `folder` (an absolute path
  // leaves the folder aside). `folder` must outlive the file, whose name is
  // looked up in it again. Folders, FIFOs, devices and sockets are refused
  // without waiting on them.
  virtual Status OpenForReading(const Folder& folder, const std::string& name,
                                std::unique_ptr<File>& file) = 0;
  // As OpenForReading, for reading and writing in place: the file is never
  // created and never truncated. The open takes this run's hold on the
  // file, for as long as it is open, where a system of mandatory locks and
  // share modes takes it: on Linux a lock that other programs' locks of
  // every kind (flock, POSIX and open-file-description locks) meet, and a
  // mark other runs of this tool know. `held` says whether the hold was
  // taken: refused (FileCode::kLockedByRun, kLockedByOther) where another
  // run or program holds a lock on the file now, which is then open all the
  // same, without the hold, so that the caller may first tell which file it
  // is; ok, with no hold, on a volume that keeps no locks.
  virtual Status OpenForUpdate(const Folder& folder, const std::string& name,
                               std::unique_ptr<File>& file, Status& held) = 0;

  // Puts what was written to `files` (open for update, through this file
  // system) on their storage, their modification times included, and says
  // for each, in their order, whether that is so. It costs as few flushes
  // as reach them all: files of one kLocal volume share one flush of it,
  // made through the first of them here, which reports the volume's
  // write-back errors raised since that file was opened; a file of any
  // other volume is flushed itself. A system whose flush of a volume is not
  // the user's to make (Windows asks an administrator's rights) flushes
  // each file.
  virtual std::vector<Status> Flush(std::span<File* const> files);

  // The names of the regular files in the folder held (symbolic links that
  // lead to a regular file included) for which `wanted(name)` holds, in no
  // set order. `wanted` sees every name first, so unwanted entries cost no
  // look-up. The folder read is the one held, whatever has its name now: the
  // one a run over the names reaches them in.
  virtual Status ListRegularFiles(
      const Folder& folder, const std::function<bool(std::string_view)>& wanted,
      std::vector<std::string>& names) = 0;

  // The names of the folders in the folder held (links to folders included),
  // in no set order, "." and ".." left out.
  virtual Status ListSubfolders(const Folder& folder,
                                std::vector<std::string>& names) = 0;

  // The locks taken on files now, as the system shows them without taking
  // any, for the CheckHold of every file a plan reads; an empty look where
  // it shows none (File's CheckHold then tells nothing).
  virtual std::unique_ptr<LocksSeen> LookAtLocks();
};

// The file system of the machine the program runs on, as its platform
// gives it: made at the first call, and never destroyed, since a folder left
// to be listed on a volume that stopped answering is listed through it
// whenever that volume answers again, which may be as the program ends.
FileSystem& DefaultFileSystem();

}  // namespace quorbel::platform
