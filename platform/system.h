#pragma once

// The machine beside its files: its clock, its time zone, the limit of
// files a process may hold open, the working folder and the volumes it has
// mounted. Handed in beside the FileSystem, so that a test can give a zone
// of its own.

#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

#include "base/status.h"
#include "platform/path_syntax.h"

namespace quorbel::platform {

// What kind of drive a volume is, where the system tells (Windows' drive
// letters); kUnknown where it does not.
enum class DriveKind { kUnknown, kRemovable, kFixed, kNetwork, kOptical };

// A volume of the system's table of mounts: where it is mounted, its
// file-system type ("ext4", "nfs4", "fuse.sshfs"), what it is mounted from,
// as VolumeSourceOf names it, the label of the disk partition it is
// mounted from ("CAMERA"), empty where it has none, and its kind of drive.
struct MountedVolume {
  std::string point;
  std::string type;
  std::string source;
  std::string label;
  DriveKind kind = DriveKind::kUnknown;
};

// Every call may be made from several threads at once.
class System {
 public:
  virtual ~System() = default;

  // The present moment, by the system's clock.
  virtual std::chrono::sys_seconds Now() const = 0;

  // The local wall-clock time of `instant` in the machine's time zone. False,
  // without undefined behaviour, for a time whose year the system cannot
  // hold; the caller says what that means for it.
  virtual bool LocalTimeOf(std::chrono::sys_seconds instant,
                           std::chrono::local_seconds& local) const = 0;

  // The name a user knows the machine's time zone by ("Asia/Tokyo"), or
  // where the system names none, its abbreviation at `instant` ("JST").
  virtual std::string LocalTimeZoneName(
      std::chrono::sys_seconds instant) const = 0;

  // Raises the limit of files this process may hold open to `wanted`, or as
  // far toward it as the system lets it, and lowers nothing. Returns the
  // limit now in effect, or `wanted` where that is lower.
  virtual std::size_t RaiseOpenFileLimit(std::size_t wanted) const = 0;

  // The process's working folder, as an absolute path.
  virtual Status WorkingFolder(std::string& path) const = 0;

  // What the volume that the absolute `path` lies on is mounted from, as the
  // system's table of mounts names it: a share ("nas:/frames",
  // "//nas/frames"), a device ("/dev/sdb1"), or the daemon of a FUSE
  // volume. Reads the table only, and asks nothing of the volume, which may
  // be a share that has stopped answering. Empty where the table cannot be
  // read.
  virtual std::string VolumeSourceOf(const std::string& path) const = 0;

  // The volumes a user would pick, the system's root first, then the other
  // mounted volumes by where they are mounted (a later mount at the same
  // point in place of an earlier): no pseudo file system, none mounted for
  // the system itself. Each with the label of the disk partition it is
  // mounted from. Reads the system's tables of mounts and labels only, and
  // asks nothing of any volume.
  virtual std::vector<MountedVolume> UserVolumes() const = 0;

  // How the system writes paths.
  virtual const PathSyntax& paths() const = 0;
};

// The machine the program runs on, as its platform gives it: made at the
// first call, and never destroyed.
const System& DefaultSystem();

}  // namespace quorbel::platform
