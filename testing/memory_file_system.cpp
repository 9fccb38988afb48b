/*
 * Keeps a file system in memory as a map from absolute paths to shared nodes, each with a file's
 * bytes, time and identity. Opening joins folder and name to a path, finds the node and wraps it
 * in an open file, which from then on works on the node and not on the name. The file system and
 * its open files share one Memory, whose mutex guards the map and every node. That mutex is not
 * recursive, so helpers that lock are called before a method takes the lock itself. Beside it
 * stands a clock that does not advance, for runs that need a system too.
 */
#include "testing/memory_file_system.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/path_rules/posix_paths.h"

namespace quorbel::testing {
namespace {

using platform::AtName;
using platform::FileTime;

// A refusal as the C library gives it, which texts/ translates.
Status Refused(const std::string& path, SystemError error, PosixError posix,
               const char* words) {
  return Status::SystemFailure(
      Subject(path), Cause{.error = error, .words = words, .posix = posix});
}

Status NotFound(const std::string& path) {
  return Refused(path, SystemError::kNotFound, PosixError::kENOENT,
                 "No such file or directory");
}

// `name` in the folder `folder`, or `name` itself where it is absolute.
std::string PathIn(const std::string& folder, const std::string& name) {
  const platform::PathSyntax& paths = platform::PosixPaths();
  return paths.IsAbsolute(name) ? name : paths.JoinPath(folder, name);
}

// The folder a path lies in: "/frames" of "/frames/a.fit", "/" of "/a.fit".
std::string Parent(const std::string& path) {
  // Expects an absolute path. The parent of "/" is "/" itself, which ends the climb in AddFolders
  // and needs care when subfolders are listed.
  const std::size_t slash = path.rfind('/');
  return slash == 0 ? "/" : path.substr(0, slash);
}

// Holds no handle on anything, only the path, which later opens and listings compare or join as
// text. It must therefore be in the form the map uses, without a trailing slash.
class MemoryFolder final : public platform::Folder {
 public:
  MemoryFolder(std::string path, platform::Storage storage)
      : path_(std::move(path)), storage_(storage) {}
  const std::string& path() const override { return path_; }
  platform::Storage storage() const override { return storage_; }

 private:
  std::string path_;
  platform::Storage storage_;
};

// One file: what its names lead to.
struct Node {
  std::string bytes;
  FileTime modified;
  // Given once, when Put first makes the node; later writes and further names leave it, so that
  // two links to a file show the same identity.
  platform::FileIdentity identity;
  // Compared as an address and never followed. The holder's Close clears it, so it does not
  // outlast that open file.
  const void* holder = nullptr;  // the open file whose run holds it
};

// What the file system and its open files share.
struct Memory {
  Memory(std::size_t page, const platform::VolumeKind& kind)
      : cache_page(page), volume(kind) {}

  // The file a path names now, or none.
  std::shared_ptr<Node> Find(const std::string& path) const {
    // The lock ends with this call. The shared pointer keeps the node alive after it, but reading
    // the node's contents needs the lock again.
    const std::lock_guard lock(mutex);
    const auto found = files.find(path);
    return found == files.end() ? nullptr : found->second;
  }
  // Makes the folders above `path`; the caller holds the lock.
  void AddFolders(const std::string& path) {
    // Stops at the first folder already known, since a known folder's parents were added with it.
    // For "/a/b/c.fit" it adds "/a/b" and "/a", then finds "/", which is there from the start.
    for (std::string folder = Parent(path); folders.insert(folder).second;
         folder = Parent(folder)) {
    }
  }

  const std::size_t cache_page;
  const platform::VolumeKind volume;
  mutable std::mutex mutex;  // guards all below, and every node
  // Several paths may lead to one node, as Link makes them.
  std::map<std::string, std::shared_ptr<Node>> files;  // by absolute path
  std::set<std::string> folders{"/"};
  std::uint64_t next_number = 1;
  // Stands still until SetNow moves it, so two writes without a SetNow between them leave the same
  // time.
  FileTime now{std::chrono::sys_seconds{std::chrono::seconds{1767225600}}, 0};
};

// An open file: the node its name led to when opened, which it keeps
// whatever the name leads to later, as a descriptor does.
class OpenFile final : public platform::File {
 public:
  // The size, time and identity are taken through node_, as the parameter has been moved from by
  // then. This relies on node_ being declared before them, since members are initialised in the
  // order of their declaration.
  OpenFile(Memory& memory, std::shared_ptr<Node> node, std::string name,
           std::string path, bool update)
      : memory_(memory),
        node_(std::move(node)),
        name_(std::move(name)),
        path_(std::move(path)),
        update_(update),
        size_(static_cast<std::int64_t>(node_->bytes.size())),
        modified_(node_->modified),
        identity_(node_->identity) {}
  // Lets go of the hold when a run drops the file without closing it. After an explicit Close it
  // does nothing.
  ~OpenFile() override { OpenFile::Close(); }

  std::int64_t size() const override { return size_; }
  const FileTime& modified() const override { return modified_; }
  const platform::FileIdentity& identity() const override { return identity_; }
  const std::string& path() const override { return name_; }
  const platform::VolumeKind& volume() const override { return memory_.volume; }
  // Reads the node as it is now, where size() and modified() keep what they were at opening; a
  // caller can compare the two to see a change.
  Status Current(std::int64_t& size, FileTime& modified) const override {
    const std::lock_guard lock(memory_.mutex);
    size = static_cast<std::int64_t>(node_->bytes.size());
    modified = node_->modified;
    return Status::Ok();
  }
  Status CurrentAtName(AtName& at_name, std::int64_t& size,
                       FileTime& modified) const override {
    // Find takes the lock and lets it go, so it must come before the lock below, or the thread
    // would wait for itself.
    const std::shared_ptr<Node> now = memory_.Find(path_);
    if (!now) {
      at_name = AtName::kNothing;
      return Status::Ok();
    }
    // The same node means the same file, even after Put gave it new bytes. If Link has since
    // pointed this path at another node, it is another file, and the size and time told are that
    // one's.
    at_name = now == node_ ? AtName::kThisFile : AtName::kOtherFile;
    const std::lock_guard lock(memory_.mutex);
    size = static_cast<std::int64_t>(now->bytes.size());
    modified = now->modified;
    return Status::Ok();
  }

  Status ReadAt(std::int64_t offset, char* out,
                std::size_t length) const override {
    const std::lock_guard lock(memory_.mutex);
    const auto start = static_cast<std::size_t>(offset);
    // The start is checked first, so that the subtraction cannot wrap, and nothing is added that
    // could overflow. Of 100 bytes, a read of 20 at 90 fails, as only 10 are left; a read of 0 at
    // 100 succeeds. A negative offset turns into a huge start and fails too. A failed read copies
    // nothing.
    if (start > node_->bytes.size() || node_->bytes.size() - start < length) {
      return Status::Failure(Subject(name_), BaseCode::kEndedEarly);
    }
    std::copy_n(node_->bytes.begin() + offset, length, out);
    return Status::Ok();
  }
  // Memory is the storage: nothing stands between (File's ReadStoredAt),
  // and there is no direct path (File's ReplaceDirect).
  std::size_t cache_page() const override { return memory_.cache_page; }
  // Every write is on the storage, and moves the time to now. On an SMB
  // share that time is told, as this machine's client of one tells the time
  // it set on a share that keeps a time as set; on NFS it is not.
  Status WriteDurablyAt(std::int64_t offset, const char* data,
                        std::size_t length,
                        std::optional<FileTime>& moved_to) override {
    // Emptied first, so that a failed write, or one on a volume that is not SMB, tells no time.
    moved_to.reset();
    // WriteAt takes the lock itself, so the lock for reading the time is taken only after it
    // returns.
    if (Status written = WriteAt(offset, data, length); !written.ok()) {
      return written;
    }
    if (memory_.volume.smb) {
      const std::lock_guard lock(memory_.mutex);
      moved_to = node_->modified;
    }
    return Status::Ok();
  }
  Status WriteAt(std::int64_t offset, const char* data,
                 std::size_t length) override {
    if (!update_) return NotForUpdate();
    const std::lock_guard lock(memory_.mutex);
    const auto start = static_cast<std::size_t>(offset);
    // A write past the end grows the file, and a gap is filled with zeros: with 10 bytes there, 4
    // written at 16 make 20, and bytes 10 to 15 are zero. A write inside the file keeps its size.
    if (node_->bytes.size() < start + length) {
      node_->bytes.resize(start + length, '\0');
    }
    std::copy_n(data, length, node_->bytes.begin() + offset);
    node_->modified = memory_.now;
    return Status::Ok();
  }
  // The run's hold that OpenForUpdate takes: one run's at a time.
  Status Hold() {
    const std::lock_guard lock(memory_.mutex);
    // Holding again through the same open file succeeds; only another open file's hold refuses.
    if (node_->holder != nullptr && node_->holder != this) {
      return Status::Failure(Subject(name_), platform::FileCode::kLockedByRun);
    }
    node_->holder = this;
    return Status::Ok();
  }
  // The table of locks is not needed, as the hold stands in the node. Any hold counts here, this
  // open file's own included, unlike in Hold.
  Status CheckHold(const platform::LocksSeen& /*seen*/) const override {
    const std::lock_guard lock(memory_.mutex);
    return node_->holder != nullptr
               ? Status::Failure(Subject(name_),
                                 platform::FileCode::kLockedByRun)
               : Status::Ok();
  }

  Status EnsureTimeSettable() override { return Status::Ok(); }
  Status SetModifiedTime(const FileTime& time) override {
    const std::lock_guard lock(memory_.mutex);
    node_->modified = time;
    return Status::Ok();
  }
  Status SetModifiedTimeToNow() override {
    const std::lock_guard lock(memory_.mutex);
    node_->modified = memory_.now;
    return Status::Ok();
  }
  // The flushes have nothing to do, because a write or a time set is in the node, seen by every
  // other open file of it, as soon as the call returns.
  Status Flush() override { return Status::Ok(); }
  Status FlushWithTime() override { return Status::Ok(); }
  Status FlushVolume() override { return Status::Ok(); }
  Status Close() override {
    // A second call, such as the destructor's after an explicit Close, stops here before it
    // touches the shared memory.
    if (closed_) return Status::Ok();
    closed_ = true;
    const std::lock_guard lock(memory_.mutex);
    // Clears only its own hold; closing a file whose hold was refused must not free the one
    // another run has.
    if (node_->holder == this) node_->holder = nullptr;
    return Status::Ok();
  }

 private:
  // A write, or a hold, of a file opened only for reading.
  Status NotForUpdate() const {
    return Refused(name_, SystemError::kOther, PosixError::kEBADF,
                   "Bad file descriptor");
  }

  // Belongs to the file system, which must outlive its open files: even the destructor of one not
  // yet closed locks the mutex in here.
  Memory& memory_;
  std::shared_ptr<Node> node_;
  std::string name_;  // as opened, which failures carry
  std::string path_;  // absolute, to look the name up again
  bool update_;
  std::int64_t size_;
  FileTime modified_;
  platform::FileIdentity identity_;
  bool closed_ = false;
};

class Files final : public MemoryFileSystem {
 public:
  Files(std::size_t cache_page, const platform::VolumeKind& volume)
      : memory_(cache_page, volume) {}

  void Put(const std::string& path, std::string bytes,
           const FileTime& time) override {
    const std::lock_guard lock(memory_.mutex);
    // A path not yet known gets an empty pointer here, filled below. A known one keeps its node,
    // so that files already open, and other links to it, see the new bytes and time, and its
    // identity and hold stay.
    std::shared_ptr<Node>& node = memory_.files[path];
    if (!node) {
      node = std::make_shared<Node>();
      node->identity =
          platform::FileIdentity(platform::VolumeId(1), memory_.next_number++);
    }
    node->bytes = std::move(bytes);
    node->modified = time;
    memory_.AddFolders(path);
  }
  void MakeFolder(const std::string& path) override {
    const std::lock_guard lock(memory_.mutex);
    // AddFolders adds only what lies above a path, so the folder itself is put in first.
    memory_.folders.insert(path);
    memory_.AddFolders(path);
  }
  void Link(const std::string& path, const std::string& link) override {
    const std::lock_guard lock(memory_.mutex);
    // An unknown `path` makes at() throw. The right side is evaluated first, so no empty entry for
    // `link` is left behind then.
    memory_.files[link] = memory_.files.at(path);
    memory_.AddFolders(link);
  }
  std::string Bytes(const std::string& path) const override {
    const std::shared_ptr<Node> node = memory_.Find(path);
    const std::lock_guard lock(memory_.mutex);
    // A path that names no file gives an empty string, the same as an empty file does.
    return node ? node->bytes : std::string();
  }
  FileTime Time(const std::string& path) const override {
    const std::shared_ptr<Node> node = memory_.Find(path);
    const std::lock_guard lock(memory_.mutex);
    return node ? node->modified : FileTime{};
  }
  void SetNow(const FileTime& now) override {
    const std::lock_guard lock(memory_.mutex);
    memory_.now = now;
  }

  Status OpenFolder(const std::string& path,
                    std::unique_ptr<platform::Folder>& folder) override {
    folder.reset();
    // Drops one trailing slash, as folders are kept without it: "/frames/" is looked up as
    // "/frames". The root "/" is left whole by the check of the size.
    std::string held = path.size() > 1 && path.ends_with('/')
                           ? path.substr(0, path.size() - 1)
                           : path;
    {
      const std::lock_guard lock(memory_.mutex);
      if (!memory_.folders.contains(held)) return NotFound(path);
    }
    folder =
        std::make_unique<MemoryFolder>(std::move(held), memory_.volume.storage);
    return Status::Ok();
  }
  Status OpenForReading(const platform::Folder& folder, const std::string& name,
                        std::unique_ptr<platform::File>& file) override {
    return Open(folder, name, false, file);
  }
  Status OpenForUpdate(const platform::Folder& folder, const std::string& name,
                       std::unique_ptr<platform::File>& file,
                       Status& held) override {
    Status opened = Open(folder, name, true, file);
    // The hold's outcome goes to `held` alone: a file that another run holds is still opened, and
    // the call returns success. Where opening fails, `held` is not touched. The cast relies on
    // Open making nothing but an OpenFile.
    if (opened.ok()) held = static_cast<OpenFile&>(*file).Hold();
    return opened;
  }
  Status ListRegularFiles(const platform::Folder& folder,
                          const std::function<bool(std::string_view)>& wanted,
                          std::vector<std::string>& names) override {
    names.clear();
    // Held while `wanted` is called, so `wanted` must not call back into this file system, or it
    // would wait for ever.
    const std::lock_guard lock(memory_.mutex);
    for (const auto& [path, node] : memory_.files) {
      // Takes only what lies directly in the folder: for "/frames", "/frames/a.fit" is listed and
      // "/frames/sub/b.fit" is not. The map is sorted by path, so the names come out in byte
      // order.
      if (Parent(path) != folder.path()) continue;
      std::string name = path.substr(path.rfind('/') + 1);
      if (wanted(name)) names.push_back(std::move(name));
    }
    return Status::Ok();
  }
  Status ListSubfolders(const platform::Folder& folder,
                        std::vector<std::string>& names) override {
    names.clear();
    const std::lock_guard lock(memory_.mutex);
    for (const std::string& path : memory_.folders) {
      // The root is its own parent, so without the first check it would be listed as a subfolder
      // of itself, with an empty name.
      if (path != "/" && Parent(path) == folder.path()) {
        names.push_back(path.substr(path.rfind('/') + 1));
      }
    }
    return Status::Ok();
  }

 private:
  Status Open(const platform::Folder& folder, const std::string& name,
              bool update, std::unique_ptr<platform::File>& file) {
    // Emptied before any check, so that a failure never leaves an earlier file in the caller's
    // hands.
    file.reset();
    // A std::string can hold a NUL, where a C path would end. Refusing it keeps such a name from
    // being looked up in full here.
    if (name.find('\0') != std::string::npos) {
      return Status::Failure(Subject(name), platform::FileCode::kNameHoldsNul);
    }
    const std::string path = PathIn(folder.path(), name);
    std::shared_ptr<Node> node = memory_.Find(path);
    // Only a path that leads to no file is looked for among the folders, to tell a folder from a
    // name that does not exist. Both failures carry the name as the caller gave it, not the joined
    // path.
    if (!node) {
      const std::lock_guard lock(memory_.mutex);
      if (memory_.folders.contains(path)) {
        return Status::Failure(
            Subject(name), platform::FileCode::kNotRegularFile,
            platform::KindFacts{platform::FileKind::kFolder});
      }
      return NotFound(name);
    }
    file = std::make_unique<OpenFile>(memory_, std::move(node), name, path,
                                      update);
    return Status::Ok();
  }

  Memory memory_;
};

// Answers from the values it was made with, so that a run gets the same time, zone and volumes
// whenever it asks.
class Clock final : public platform::System {
 public:
  Clock(std::chrono::sys_seconds now, std::chrono::seconds offset,
        std::string zone_name)
      : now_(now), offset_(offset), zone_name_(std::move(zone_name)) {}

  std::chrono::sys_seconds Now() const override { return now_; }
  bool LocalTimeOf(std::chrono::sys_seconds instant,
                   std::chrono::local_seconds& local) const override {
    // Beyond the years the calendar holds, there is no local time, as on
    // the machine.
    constexpr std::int64_t kHeld = std::int64_t{32767} * 365 * 86400;
    const std::int64_t since_epoch = instant.time_since_epoch().count();
    // The bound is 32767 years of 365 days, 1033340112000 seconds, either way from the epoch. It
    // is checked before the offset is added, and `local` is left as it was when there is no local
    // time.
    if (since_epoch > kHeld || since_epoch < -kHeld) return false;
    // The same offset at every instant, with no summer time: with 9 hours, 00:00 UTC is 09:00.
    local = std::chrono::local_seconds{instant.time_since_epoch() + offset_};
    return true;
  }
  std::string LocalTimeZoneName(
      std::chrono::sys_seconds /*instant*/) const override {
    return zone_name_;
  }
  // Grants whatever is asked, since files open in memory use up no descriptors.
  std::size_t RaiseOpenFileLimit(std::size_t wanted) const override {
    return wanted;
  }
  Status WorkingFolder(std::string& path) const override {
    path.assign(1, '/');  // one character: GCC 12 misreads an assignment of "/"
    return Status::Ok();
  }
  std::string VolumeSourceOf(const std::string& /*path*/) const override {
    return "memory";
  }
  // One volume at the root, so that every absolute path lies on it.
  std::vector<platform::MountedVolume> UserVolumes() const override {
    return {{.point = "/", .type = "memory", .source = "memory", .label = ""}};
  }
  // Paths as text, written as on Linux.
  const platform::PathSyntax& paths() const override {
    return platform::PosixPaths();
  }

 private:
  std::chrono::sys_seconds now_;
  std::chrono::seconds offset_;
  std::string zone_name_;
};

}  // namespace

std::unique_ptr<MemoryFileSystem> NewMemoryFileSystem(
    std::size_t cache_page, const platform::VolumeKind& volume) {
  return std::make_unique<Files>(cache_page, volume);
}

std::unique_ptr<platform::System> NewMemorySystem(std::chrono::sys_seconds now,
                                                  std::chrono::seconds offset,
                                                  std::string zone_name) {
  return std::make_unique<Clock>(now, offset, std::move(zone_name));
}

}  // namespace quorbel::testing
