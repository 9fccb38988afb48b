#pragma once

// The calls into the operating system that are not about a file: the local
// time and its zone, the system's words for an error, the limit of open
// files, the working folder and the table of mounts.

#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

#include "base/status.h"

namespace quorbel::platform {

// The local wall-clock time of `instant` in the machine's time zone (TZ as
// the C library reads it). False, without undefined behaviour, for a time
// whose year the system cannot hold; the caller says what that means for it.
bool LocalTimeOf(std::chrono::sys_seconds instant,
                 std::chrono::local_seconds& local);

// The name a user knows the machine's time zone by ("Asia/Tokyo"), as the
// TZ variable or the system's setting gives it, or where neither names one,
// its abbreviation at `instant` ("JST").
std::string LocalTimeZoneName(std::chrono::sys_seconds instant);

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

// A volume of the system's table of mounts: where it is mounted, its
// file-system type ("ext4", "nfs4", "fuse.sshfs"), what it is mounted from,
// as VolumeSourceOf names it, and the label of the disk partition it is
// mounted from ("CAMERA"), empty where it has none.
struct MountedVolume {
  std::string point;
  std::string type;
  std::string source;
  std::string label;
};

// The volumes a user would pick, the system's root first, then the other
// mounted volumes by where they are mounted (a later mount at the same
// point in place of an earlier): no pseudo file system, none mounted for
// the system itself. Each with the label of the disk partition it is
// mounted from. Reads the system's tables of mounts and labels only, and
// asks nothing of any volume.
std::vector<MountedVolume> UserVolumes();

}  // namespace quorbel::platform
