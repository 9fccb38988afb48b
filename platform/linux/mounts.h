#pragma once

// The system's table of mounts, as Linux keeps it in /proc, and the volumes
// of it that a user would pick.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_system.h"
#include "platform/system.h"

namespace quorbel::platform {

// Gives the text of the system's table of mounts, as /proc/self/mountinfo
// holds it, read whole each time it is called.
using MountTableReader = std::function<std::string()>;

// The machine's table of mounts, read now.
std::string MachineMountTable();

// One mount of the system's table of mounts.
struct Mount {
  std::string device;   // "major:minor"
  std::string point;    // where it is mounted
  std::string type;     // "nfs4", "fuse.gvfsd-fuse", ...
  std::string source;   // "nas:/frames", "//nas/frames", "/dev/sdb1", ...
  std::string options;  // the volume's own ("rw,vers=4.2,wsize=1048576,...")
};

// The mounts of the table `read_mounts` gives, in its order (later ones on
// top). Reads the table only, and asks nothing of any volume.
std::vector<Mount> Mounts(const MountTableReader& read_mounts);

// True for the volume `device` when the desktop's own way to a share keeps
// it: GNOME's gvfs, through its FUSE bridge.
bool IsDesktopShare(std::uint64_t device, const MountTableReader& read_mounts);

// The mount of the volume `device` in the table `read_mounts` gives, the
// first where it is mounted at several points; none where it is not listed.
std::optional<Mount> MountOf(std::uint64_t device,
                             const MountTableReader& read_mounts);

// The volume `device`'s own options in the table `read_mounts` gives
// ("rw,vers=4.2,wsize=1048576"); empty where the table does not list it.
std::string MountOptions(std::uint64_t device,
                         const MountTableReader& read_mounts);

// The value of the option `name` ("wsize") among `options`, as a number; 0
// where it is not there or has no value.
std::uint64_t OptionNumber(std::string_view options, std::string_view name);

// Whether the option `name` ("nostrictsync") is among `options`, without a
// value.
bool HasOption(std::string_view options, std::string_view name);

// How a volume of the file-system type `type` ("vfat", "msdos", "exfat",
// as the table of mounts names it) mounted with its own `options` keeps its
// times, and the offset east of UTC at which Linux reads a wall-clock time
// of it (VolumeKind): vfat at 0 under tz=UTC, at time_offset= minutes where
// that is given, else at the kernel's zone, `kernel_minutes_west`
// (sys_tz, which a machine whose hardware clock keeps local time sets at
// boot); exFAT, for an entry without its offset, at time_offset= or, with
// the flag sys_tz, the kernel's zone, else at 0. Any other type keeps UTC.
struct VolumeClockReading {
  VolumeClock clock = VolumeClock::kUtc;
  std::chrono::seconds offset{0};
};
VolumeClockReading ClockOf(std::string_view type, std::string_view options,
                           int kernel_minutes_west);

// True when a volume mounted at `path` with the file system `type` is one a
// user would pick: not a pseudo file system (proc, tmpfs, overlay, ...) and
// not mounted for the system itself under /proc, /sys, /dev or /run
// (removable media under /run/media/ are offered, and the file manager's
// shares, gvfs under /run/user/UID/gvfs).
bool IsOfferedVolume(std::string_view path, std::string_view type);

// What the volume that the absolute `path` lies on is mounted from, by the
// machine's table of mounts (System::VolumeSourceOf).
std::string VolumeSourceOf(const std::string& path);

// The volumes a user would pick, by the machine's tables of mounts and
// labels (System::UserVolumes).
std::vector<MountedVolume> UserVolumes();

}  // namespace quorbel::platform
