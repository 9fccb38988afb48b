#pragma once

// The parts of the POSIX file system that hold descriptors: what a folder
// and a file of it are on Linux, and what a file knows of direct I/O and of
// the page cache. Seen by Linux's code alone; above the platform layer a
// file is the interface of platform/file_system.h. The file's calls are
// written in file_system.cpp, beside the folders and the listings, and by
// concern in direct.cpp, cache.cpp and locks.cpp.

#include <fcntl.h>

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <set>
#include <string>

#include "platform/file_system.h"
#include "platform/linux/mounts.h"

namespace quorbel::platform {

class LinuxFileSystem;

// The system's refusal `error` (an errno) of the file or folder `path`.
Status SystemFailure(const std::string& path, int error);
// The file `path` ended before the bytes wanted.
Status EndedEarly(const std::string& path);

// The status flags of every descriptor opened here; F_SETFL sets them whole,
// O_DIRECT on or off.
inline constexpr int kStatusFlags = O_NONBLOCK;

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
  // Writes `length` bytes at `offset` of the served file `fd` in one direct
  // write, at any offset and length (File::WriteDurablyAt): an NFS client
  // sends it as one synchronous WRITE where it fits the mount's wsize.
  Status WriteToServer(int fd, const std::string& path, std::int64_t offset,
                       const char* data, std::size_t length);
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

class LinuxFile;

// The owners of files on a volume whose times the volume let this run set:
// a server or a FUSE daemon decides by the file's owner, so once it let a
// file's time be set, it lets every file of that owner's on it, and is not
// asked again (on NFS each ask is a round trip and a commit of the server's
// journal). A refusal is not kept: it is asked again for the next file.
class SettableTimes {
 public:
  bool Known(std::uint32_t owner) const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return owners_.contains(owner);
  }
  void Learn(std::uint32_t owner) {
    const std::lock_guard<std::mutex> lock(mutex_);
    owners_.insert(owner);
  }

 private:
  mutable std::mutex mutex_;  // a folder may serve a plan and a run at once
  std::set<std::uint32_t> owners_;
};

// Whether a volume keeps a time set through an open file exactly as it was
// set, in the 100 ns ticks that SMB carries times in: a share on a server
// disk that keeps finer times does; one on a disk of coarser times does not.
// Learned from the first file's time looked at once it was set; a look that
// failed teaches nothing, and the next file's is made.
class TimesAsSet {
 public:
  enum class Kept { kUnknown, kAsSet, kOtherwise };
  Kept kept() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return kept_;
  }
  void Learn(bool as_set) {
    const std::lock_guard<std::mutex> lock(mutex_);
    kept_ = as_set ? Kept::kAsSet : Kept::kOtherwise;
  }

 private:
  mutable std::mutex mutex_;  // files of a folder are written on two threads
  Kept kept_ = Kept::kUnknown;
};

class LinuxFolder final : public Folder {
 public:
  const std::string& path() const override { return path_; }
  Storage storage() const override { return volume_.storage; }

 private:
  friend class LinuxFileSystem;
  friend class LinuxFile;

  Descriptor fd_;
  std::string path_;
  // The folder's volume, asked once when it is opened: a file on the same
  // device is on it, and the table of mounts is not read again for it.
  std::uint64_t device_ = 0;
  VolumeKind volume_;
  const MountTableReader* read_mounts_ = nullptr;  // the file system's
  // Of the files on the folder's own volume (device_).
  mutable SettableTimes settable_times_;
  mutable TimesAsSet times_as_set_;
};

class LinuxFile final : public File {
 public:
  LinuxFile() = default;
  ~LinuxFile() override;

  std::int64_t size() const override { return size_; }
  const FileTime& modified() const override { return modified_; }
  const FileIdentity& identity() const override { return identity_; }
  const std::string& path() const override { return path_; }
  const VolumeKind& volume() const override;
  Status Current(std::int64_t& size, FileTime& modified) const override;
  Status CurrentAtName(AtName& at_name, std::int64_t& size,
                       FileTime& modified) const override;

  Status ReadAt(std::int64_t offset, char* out,
                std::size_t length) const override;
  Status ReadStoredAt(std::int64_t offset, char* out,
                      std::size_t length) const override;
  Status ReadLeanAt(std::int64_t offset, char* out,
                    std::size_t length) const override;
  bool cached() const override { return cache_.cached(); }
  void ExpectUncached() override { cache_.ExpectUncached(); }
  void LeaveUncached() const override;

  std::size_t cache_page() const override;
  bool OffersDirect() const override {
    return direct_.alignment(fd_.get()).offset != 0;
  }
  Status ReplaceDirect(std::int64_t offset, const char* before,
                       const char* after, std::size_t length,
                       Direct& outcome) override;
  Status WriteDurablyAt(std::int64_t offset, const char* data,
                        std::size_t length,
                        std::optional<FileTime>& moved_to) override;
  Status WriteAt(std::int64_t offset, const char* data,
                 std::size_t length) override;
  // The run's hold that OpenForUpdate takes (FileSystem::OpenForUpdate).
  Status Hold();
  Status CheckHold(const LocksSeen& seen) const override;
  Status CheckWritable() const override;

  Status EnsureTimeSettable() override;
  Status SetModifiedTime(const FileTime& time) override;
  Status SetModifiedTimeToNow() override;
  Status Flush() override;
  Status FlushWithTime() override;
  Status FlushVolume() override;
  Status Close() override;

  // Opens `name` in `folder` with `access` (O_RDONLY or O_RDWR), once.
  Status Open(const LinuxFolder& folder, const std::string& name, int access);

 private:
  // A failure of the system with `error`, or `status`, marked as met on a
  // served volume where the file is on one.
  Status Failed(int error) const;
  Status Marked(const Status& status) const;
  // Whether the volume keeps the time `set`, just set, as it was set
  // (TimesAsSet): asked of the storage for the first file only.
  bool KeepsTimesAsSet(const FileTime& set) const;

  Descriptor fd_;
  int folder_ = -1;  // the folder's descriptor, which the name is looked up
                     // in again; the folder outlives the file
  std::string path_;
  mutable std::optional<VolumeKind> volume_;       // asked for once, then kept
  const MountTableReader* read_mounts_ = nullptr;  // the file system's
  // The reads are const to a caller: what they learn of the cache and turn
  // on or off of direct I/O changes no byte of the file.
  mutable CacheProbe cache_;
  mutable DirectBlocks direct_;
  std::int64_t size_ = 0;
  FileTime modified_;
  FileTime accessed_;  // as opened, set with every new modification time
  FileIdentity identity_;
  std::uint32_t owner_ = 0;  // user id
  // The folder's, where the file is on the folder's volume; else none.
  SettableTimes* settable_times_ = nullptr;
  TimesAsSet* times_as_set_ = nullptr;
};

}  // namespace quorbel::platform
