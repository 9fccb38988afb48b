#pragma once

// The one place that talks to the operating system: file sizes and times,
// opening folders and the files in them, reading and writing at byte
// offsets, folder listings and the working folder (the window asks Qt for
// the mounted volumes). Header and
// list code see only these operations, so another platform can be added beside
// this one.
//
// Every operation reports failure as a Status holding a code, its facts (the
// system's error number among them) and the file or folder as it was named,
// from which texts/ makes the words a user reads; none throws or aborts.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/status.h"

namespace quorbel::platform {

// What a name that is no regular file names: the facts of kNotRegularFile.
enum class FileKind { kOther, kFolder, kFifo, kDevice, kSocket };
struct KindFacts {
  FileKind kind = FileKind::kOther;
};

// The local wall-clock time of `instant` in the machine's time zone (TZ as
// the C library reads it). False, without undefined behaviour, for a time
// whose year the system cannot hold; the caller says what that means for it.
bool LocalTimeOf(std::chrono::sys_seconds instant,
                 std::chrono::local_seconds& local);

// The name a user knows the machine's time zone by ("Asia/Tokyo"), as the
// TZ variable or the system's setting gives it, or where neither names one,
// its abbreviation at `instant` ("JST").
std::string LocalTimeZoneName(std::chrono::sys_seconds instant);

// The system's own words for `error` (an errno), in English whatever the
// locale: "No such file or directory".
std::string SystemErrorText(int error);

// A file's modification time as the file system holds it. The nanoseconds
// stand apart from the seconds: 64-bit nanoseconds since 1970 end in 2262,
// while a file system such as tmpfs holds times far later, which must come
// back unchanged when a file's old time is put back.
struct FileTime {
  std::chrono::sys_seconds seconds;  // the whole second
  long nanoseconds = 0;              // within it
  bool operator==(const FileTime&) const = default;
};

// Which file a name reaches: two names that reach the same file (links, "..",
// the same name twice) have the same identity.
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  auto operator<=>(const FileIdentity&) const = default;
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

// A file's volume: where it keeps its bytes; whether it is an SMB share
// (Windows and Samba servers), whose locks of every kind are one lock; and
// whether it is a share opened through the desktop (GNOME's gvfs, whose
// FUSE bridge opens no file for update and sets times only by name, in
// whole seconds).
struct VolumeKind {
  Storage storage = Storage::kLocal;
  bool smb = false;
  bool desktop = false;
};

// What a file's name leads to now, which another program may have changed.
enum class AtName { kThisFile, kOtherFile, kNothing };

// A file descriptor owned: closed when destroyed or replaced (its outcome
// unheard), handed over when moved.
class Descriptor {
 public:
  Descriptor() = default;
  explicit Descriptor(int fd) : fd_(fd) {}
  Descriptor(Descriptor&& other) noexcept;
  Descriptor& operator=(Descriptor&& other) noexcept;
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor();

  int get() const { return fd_; }
  // Gives the descriptor up, for the caller to close and hear the outcome.
  int Release();

 private:
  int fd_ = -1;
};

// The alignment direct I/O needs on a file's volume, in bytes, for the
// file's offsets and for memory; offset 0 where there is no direct I/O.
struct DirectAlignment {
  std::size_t offset = 0;
  std::size_t memory = 0;
};

// What a replacement of bytes by direct I/O did.
enum class Direct {
  kReplaced,    // the blocks hold the new bytes
  kChanged,     // they did not hold the old ones: nothing was written
  kNotOffered,  // no direct I/O here: nothing was read or written
  kReadFailed,  // nothing was written
  kWriteFailed  // what the blocks hold is unknown
};

// Direct I/O on one open file, past the page cache to the blocks of the
// storage: whether the descriptor has it on, and the alignment the volume
// asks for, asked once.
class DirectBlocks {
 public:
  const DirectAlignment& alignment(int fd) const;
  // Reads `length` bytes at `offset` of the file `fd` (of `size` bytes)
  // directly. False, with `failure` ok, where direct I/O is not offered or
  // was refused, or the file ended early: the way through the cache then
  // reads them and says so.
  bool ReadAt(int fd, const std::string& path, std::int64_t size,
              std::int64_t offset, char* out, std::size_t length,
              Status& failure);
  // File::ReplaceDirect, on the file `fd` of `size` bytes.
  Status Replace(int fd, const std::string& path, std::int64_t size,
                 std::int64_t offset, const char* before, const char* after,
                 std::size_t length, Direct& outcome);
  // Reads `length` bytes at `offset` of the served file `fd` directly, from
  // the server or the daemon past this machine's cache. False, with
  // `failure` ok, where direct reads are refused; with `failure` set where
  // the read failed or the file ended before the bytes.
  bool ReadFromServer(int fd, const std::string& path, std::int64_t offset,
                      char* out, std::size_t length, Status& failure);
  // Turns direct I/O off again, before a read or write through the cache.
  Status ThroughCache(int fd, const std::string& path);

 private:
  bool TurnOn(int fd);

  bool on_ = false;  // O_DIRECT is on
  mutable std::optional<DirectAlignment> alignment_;
};

// What the page cache holds of one open file, as its first lean read found:
// a file not cached is read without reading ahead, and written directly.
class CacheProbe {
 public:
  bool cached() const { return state_ != State::kUncached; }
  // Before the cache is asked: others of the file's volume were not cached.
  void ExpectUncached() {
    if (state_ == State::kUnasked) state_ = State::kUnaskedExpectUncached;
  }
  // The first time, asks the cache alone for `length` bytes at `offset` of
  // the file `fd`: true when it held them all, read into `out`. Otherwise
  // (and every later time) false, read-ahead turned off where the file is
  // not cached.
  bool AnsweredByCache(int fd, std::int64_t offset, char* out,
                       std::size_t length);
  // Drops from the cache what was read of a file that was not cached.
  void LeaveUncached(int fd) const;

 private:
  enum class State {
    kUnasked,                // taken for cached until asked
    kUnaskedExpectUncached,  // the same, read without read-ahead when asked
    kCached,                 // asked: it held the bytes, or gave no answer
    kUncached,               // asked: it did not hold them all
  };
  State state_ = State::kUnasked;
};

// An open folder, which file names are taken relative to: a run that holds
// it names the files of the folder it began in, even should that folder be
// renamed, or another take its name, while the run goes on.
class Folder {
 public:
  // The path it was opened by, which a user is shown.
  const std::string& path() const { return path_; }

 private:
  friend Status OpenFolder(const std::string& path, Folder& folder);
  friend Status ListRegularFiles(
      const Folder& folder, const std::function<bool(std::string_view)>& wanted,
      std::vector<std::string>& names);
  friend Status ListSubfolders(const Folder& folder,
                               std::vector<std::string>& names);
  friend class File;

  Descriptor fd_;
  std::string path_;
  bool served_ = false;  // on a volume kept by a server or a daemon
};

// Opens the folder `path` (absolute, or from the process's working folder).
// Only its files' names need be reachable: a folder that cannot be listed
// opens.
Status OpenFolder(const std::string& path, Folder& folder);

// An open regular file. Closed when destroyed; Close() reports the outcome.
// One replaced by another (moved over) is closed without its outcome.
class File {
 public:
  File() = default;
  File(File&& other) noexcept = default;
  File& operator=(File&& other) noexcept = default;
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  ~File();

  // Size in bytes, modification time and identity as they were when the
  // file was opened.
  std::int64_t size() const { return size_; }
  const FileTime& modified() const { return modified_; }
  const FileIdentity& identity() const { return identity_; }
  // The name the file was opened by (relative to its folder, or a path),
  // which its failures carry.
  const std::string& path() const { return path_; }
  // Where the file's volume keeps its bytes; a volume whose type cannot be
  // told counts as kServed, which is never less safe.
  Storage storage() const { return volume().storage; }
  const VolumeKind& volume() const;
  // The size and modification time now, which another program may have
  // changed; on a kServed volume, as the server holds them.
  Status Current(std::int64_t& size, FileTime& modified) const;
  // What the name the file was opened by leads to now and, when that is this
  // file, its size and modification time: one look-up by name tells both. A
  // name that leads nowhere is kNothing, not a failure.
  Status CurrentAtName(AtName& at_name, std::int64_t& size,
                       FileTime& modified) const;

  // Reads exactly `length` bytes at `offset`; fewer bytes is a failure,
  // Code::kEndedEarly when the file ends before them.
  Status ReadAt(std::int64_t offset, char* out, std::size_t length) const;
  // As ReadAt, but from the storage where that is not the cache: on a
  // kServed volume the daemon or the server is asked, with a direct read
  // past what this machine has cached, so that another machine's write, or
  // a program's on the server, shows; a cold file (cached() false) on a
  // kLocal volume is read directly, where the volume offers direct I/O.
  Status ReadStoredAt(std::int64_t offset, char* out, std::size_t length) const;
  // As ReadAt, but bytes that this machine's cache does not hold are read
  // without reading ahead past them (a cold volume then reads only the
  // header, not the data after it), and cached() turns false.
  Status ReadLeanAt(std::int64_t offset, char* out, std::size_t length) const;
  // False once ReadLeanAt found bytes that were not in the cache: the file
  // is cold, and a direct write costs it less than one through the cache.
  bool cached() const { return cache_.cached(); }
  // Tells ReadLeanAt that the file is likely cold (others of its volume
  // were): it turns read-ahead off before its first read, where otherwise
  // that read would start read-ahead of its own on finding the file cold.
  void ExpectUncached() { cache_.ExpectUncached(); }
  // Where ReadLeanAt found the file cold, drops from the cache what it read,
  // so that a file only looked at stays as cold as it was, and is written
  // as a cold file when it is restamped.
  void LeaveUncached() const;

  // The alignment direct I/O needs on the file's volume.
  const DirectAlignment& direct_alignment() const {
    return direct_.alignment(fd_.get());
  }

  using Direct = platform::Direct;
  // Puts `after` in place of `before` (`length` bytes at `offset`) with a
  // direct read and a direct write of the aligned blocks of the storage that
  // hold them, with no other call between: the read, which reaches the
  // storage and not a cache, is the check that the file still holds
  // `before`. kNotOffered where the volume reports no alignment for direct
  // I/O (tmpfs, FUSE, FAT, btrfs), refuses it, or the blocks reach past the
  // file's end; the caller then writes through the cache.
  Status ReplaceDirect(std::int64_t offset, const char* before,
                       const char* after, std::size_t length, Direct& outcome);
  // Writes exactly `length` bytes at `offset`.
  Status WriteAt(std::int64_t offset, const char* data, std::size_t length);
  // Takes this run's hold on a file opened for update, for as long as it is
  // open: a lock that other programs' locks of every kind (flock, POSIX and
  // open-file-description locks) meet, and a mark other runs of this tool
  // know. Refused (kLockedByRun, kLockedByOther) where another run or
  // program holds a lock on it now; ok, with no hold, on a volume that
  // keeps no locks.
  Status Hold();
  // For a file opened only for reading, whose header is planned: the same
  // refusal as Hold would meet now, taking nothing.
  Status CheckHold() const;

  // Ok when SetModifiedTime may be expected to succeed: on a kLocal volume
  // the owner always may, which costs no system call; elsewhere, or for
  // another user, the time the file already has is set again to find out
  // (so this may set the time, to the one the file has).
  Status EnsureTimeSettable();
  // Sets the modification time to `time`, nanoseconds included (only the
  // file's owner may), or to the present moment (anyone who may write it).
  // The access time is set again as it was when the file was opened.
  Status SetModifiedTime(const FileTime& time);
  Status SetModifiedTimeToNow();
  // Waits until the file's bytes written so far are on stable storage, and
  // reports a write-back error the system met on the way.
  Status Flush();
  // The same for the file's bytes and its metadata, its modification time
  // included.
  Status FlushWithTime();
  // The same for everything on the file's volume, the file's metadata (its
  // modification time) included, for the whole volume at once.
  Status FlushVolume();
  Status Close();

 private:
  friend Status OpenForReading(const Folder& folder, const std::string& name,
                               File& file);
  friend Status OpenForUpdate(const Folder& folder, const std::string& name,
                              File& file);
  static Status OpenWith(const Folder& folder, const std::string& name,
                         int access, File& file);
  // A failure of the system with `error`, or `status`, marked as met on a
  // served volume where the file is on one.
  Status Failed(int error) const;
  Status Marked(const Status& status) const;

  Descriptor fd_;
  int folder_ = -1;  // the folder's descriptor, which the name is looked up
                     // in again; the folder outlives the file
  std::string path_;
  mutable std::optional<VolumeKind> volume_;  // asked for once, then kept
  // The reads are const to a caller: what they learn of the cache and turn
  // on or off of direct I/O changes no byte of the file.
  mutable CacheProbe cache_;
  mutable DirectBlocks direct_;
  std::int64_t size_ = 0;
  FileTime modified_;
  FileTime accessed_;  // as opened, set with every new modification time
  FileIdentity identity_;
  std::uint32_t owner_ = 0;  // user id
};

// Opens the existing regular file `name` in `folder` (an absolute path
// leaves the folder aside). `folder` must outlive the file, whose name is
// looked up in it again. Folders, FIFOs, devices and sockets are refused
// without waiting on them.
Status OpenForReading(const Folder& folder, const std::string& name,
                      File& file);
// As OpenForReading, for reading and writing in place: the file is never
// created and never truncated.
Status OpenForUpdate(const Folder& folder, const std::string& name, File& file);

// The names of the regular files in the folder held (symbolic links that
// lead to a regular file included) for which `wanted(name)` holds, in no set
// order. `wanted` sees every name first, so unwanted entries cost no
// look-up. The folder read is the one held, whatever has its name now: the
// one a run over the names reaches them in.
Status ListRegularFiles(const Folder& folder,
                        const std::function<bool(std::string_view)>& wanted,
                        std::vector<std::string>& names);

// The names of the folders in the folder held (links to folders included),
// in no set order, "." and ".." left out.
Status ListSubfolders(const Folder& folder, std::vector<std::string>& names);

// Raises the soft limit of files this process may hold open to `wanted`, or
// as far toward it as the hard limit lets it, and lowers nothing. Returns the
// limit now in effect, or `wanted` where that is lower.
std::size_t RaiseOpenFileLimit(std::size_t wanted);

// The process's working folder, from which relative paths start; nothing
// here changes it.
Status WorkingFolder(std::string& path);

// What the volume that the absolute `path` lies on is mounted from, as the
// system's table of mounts names it: a share ("nas:/frames",
// "//nas/frames"), a device ("/dev/sdb1"), or the daemon of a FUSE volume.
// Reads the table only, and asks nothing of the volume, which may be a
// share that has stopped answering. Empty where the table cannot be read.
std::string VolumeSourceOf(const std::string& path);

}  // namespace quorbel::platform
