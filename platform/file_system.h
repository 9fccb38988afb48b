#pragma once

// The one place that talks to the operating system: file sizes and times,
// opening files, reading and writing at byte offsets, folder listings, the
// working folder and the mounted volumes. Header and list code see only these
// operations, so another platform can be added beside this one.
//
// Every operation reports failure as a Status holding the reason in words a
// user can act on ("Permission denied"); none throws or aborts.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace quorbel::platform {

// The outcome of an operation: ok, or a failure with its reason.
class Status {
 public:
  static Status Ok() { return Status(); }
  static Status Failure(std::string reason) {
    return Status(std::move(reason));
  }

  bool ok() const { return reason_.empty(); }
  const std::string& reason() const { return reason_; }

 private:
  Status() = default;
  explicit Status(std::string reason)
      : reason_(reason.empty() ? "unknown failure" : std::move(reason)) {}

  std::string reason_;
};

// A wall-clock time in the machine's local time zone, in whole seconds.
struct LocalTime {
  int year = 0;
  int month = 0;  // 1-12
  int day = 0;    // 1-31
  int hour = 0;
  int minute = 0;
  int second = 0;
};

// An open regular file. Closed when destroyed; Close() reports the outcome.
class File {
 public:
  File() = default;
  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  ~File();

  // Size in bytes and modification time as they were when the file was opened.
  std::int64_t size() const { return size_; }
  Status ModifiedLocalTime(LocalTime& time) const;
  // The size in bytes now, which another program may have changed.
  Status CurrentSize(std::int64_t& size) const;

  // Reads exactly `length` bytes at `offset`; fewer bytes is a failure.
  Status ReadAt(std::int64_t offset, char* out, std::size_t length) const;
  // Writes exactly `length` bytes at `offset`.
  Status WriteAt(std::int64_t offset, const char* data, std::size_t length);
  Status Close();

 private:
  friend Status OpenForReading(const std::string& path, File& file);
  friend Status OpenForUpdate(const std::string& path, File& file);
  static Status OpenWith(const std::string& path, int access, File& file);

  int fd_ = -1;
  std::string path_;
  std::int64_t size_ = 0;
  std::int64_t modified_seconds_ = 0;
};

// Opens an existing regular file. A name is used as given: a bare name is
// resolved against the working folder. Folders, FIFOs, devices and sockets are
// refused without waiting on them.
Status OpenForReading(const std::string& path, File& file);
// As OpenForReading, for reading and writing in place: the file is never
// created and never truncated.
Status OpenForUpdate(const std::string& path, File& file);

// The names of the regular files in `folder` (symbolic links that lead to a
// regular file included) for which `wanted(name)` holds, in no set order.
// `wanted` sees every name first, so unwanted entries cost no look-up.
Status ListRegularFiles(const std::string& folder,
                        const std::function<bool(std::string_view)>& wanted,
                        std::vector<std::string>& names);

// The names of the folders in `folder` (links to folders included), in no set
// order, "." and ".." left out.
Status ListSubfolders(const std::string& folder,
                      std::vector<std::string>& names);

// The process's working folder, against which bare file names are resolved.
Status WorkingFolder(std::string& path);
Status SetWorkingFolder(const std::string& path);

// A mounted volume that a user would pick: its mount path and its label,
// empty where it has none.
struct Volume {
  std::string path;
  std::string label;
};
// "/" first, then the machine's other mounted volumes, pseudo file systems
// left out.
std::vector<Volume> MountedVolumes();

}  // namespace quorbel::platform
