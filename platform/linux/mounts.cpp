#include "platform/linux/mounts.h"

#include <sys/sysmacros.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <utility>

#include "platform/path_rules/posix_paths.h"

namespace quorbel::platform {
namespace {

// A field of the table of mounts, whose blanks, tabs, newlines and
// backslashes stand as octal escapes ("\\040").
std::string Unescaped(std::string_view field) {
  std::string text;
  for (std::size_t i = 0; i < field.size(); ++i) {
    constexpr std::size_t kDigits = 3;
    if (field[i] == '\\' && i + kDigits < field.size() &&
        field.substr(i + 1, kDigits).find_first_not_of("01234567") ==
            std::string_view::npos) {
      constexpr int kOctal = 8;
      text += static_cast<char>(std::stoi(
          std::string(field.substr(i + 1, kDigits)), nullptr, kOctal));
      i += kDigits;
    } else {
      text += field[i];
    }
  }
  return text;
}

// A label as udev names its link, whose characters a path cannot hold, and
// blanks, stand as "\x20".
std::string LabelFromLinkName(std::string_view name) {
  std::string label;
  for (std::size_t i = 0; i < name.size(); ++i) {
    constexpr std::size_t kEscape = 4;  // "\x" and two hex digits
    constexpr int kHex = 16;
    if (name.substr(i, 2) == "\\x" && i + kEscape <= name.size() &&
        std::isxdigit(static_cast<unsigned char>(name[i + 2])) != 0 &&
        std::isxdigit(static_cast<unsigned char>(name[i + 3])) != 0) {
      label += static_cast<char>(
          std::stoi(std::string(name.substr(i + 2, 2)), nullptr, kHex));
      i += kEscape - 1;
    } else {
      label += name[i];
    }
  }
  return label;
}

// The labels of the machine's labelled partitions, by the device each is
// on ("/dev/sdb1"): udev's links, whose names escape what a path cannot
// hold ("\x20" for a blank), as blkid gives them. Reads /dev only.
std::map<std::filesystem::path, std::string> Labels() {
  std::map<std::filesystem::path, std::string> labels;
  std::error_code error;
  for (const auto& link :
       std::filesystem::directory_iterator("/dev/disk/by-label", error)) {
    std::error_code unread;
    std::filesystem::path device =
        std::filesystem::canonical(link.path(), unread);
    if (!unread) {
      labels.emplace(std::move(device),
                     LabelFromLinkName(link.path().filename().string()));
    }
  }
  return labels;
}

}  // namespace

std::string MachineMountTable() {
  std::ifstream table("/proc/self/mountinfo");
  return {std::istreambuf_iterator<char>(table),
          std::istreambuf_iterator<char>()};
}

namespace {

// The volume `device` as the table of mounts names it ("major:minor").
std::string DeviceField(std::uint64_t device) {
  return std::to_string(major(device)) + ":" + std::to_string(minor(device));
}

}  // namespace

std::vector<Mount> Mounts(const MountTableReader& read_mounts) {
  // Each line: id, parent, device, root, mount point, options, optional
  // fields, "-", type, source, and the volume's own options.
  std::istringstream table(read_mounts());
  std::vector<Mount> mounts;
  std::string line;
  while (std::getline(table, line)) {
    std::istringstream fields(line);
    std::string skipped;
    Mount mount;
    fields >> skipped >> skipped >> mount.device >> skipped >> mount.point;
    while (fields >> skipped && skipped != "-") {
    }
    if (fields >> mount.type >> mount.source) {
      fields >> mount.options;
      mount.point = Unescaped(mount.point);
      mount.source = Unescaped(mount.source);
      mounts.push_back(std::move(mount));
    }
  }
  return mounts;
}

bool IsDesktopShare(std::uint64_t device, const MountTableReader& read_mounts) {
  const std::string wanted = DeviceField(device);
  const std::vector<Mount> mounts = Mounts(read_mounts);
  return std::any_of(mounts.begin(), mounts.end(), [&](const Mount& mount) {
    return mount.device == wanted && mount.type == "fuse.gvfsd-fuse";
  });
}

std::optional<Mount> MountOf(std::uint64_t device,
                             const MountTableReader& read_mounts) {
  const std::string wanted = DeviceField(device);
  for (const Mount& mount : Mounts(read_mounts)) {
    if (mount.device == wanted) return mount;
  }
  return std::nullopt;
}

std::string MountOptions(std::uint64_t device,
                         const MountTableReader& read_mounts) {
  std::optional<Mount> mount = MountOf(device, read_mounts);
  return mount ? std::move(mount->options) : std::string();
}

namespace {

// The option `name` among `options`, with its "=value" where it has one;
// empty where it is not there.
std::string_view FindOption(std::string_view options, std::string_view name) {
  while (!options.empty()) {
    const std::size_t comma = options.find(',');
    const std::string_view option = options.substr(0, comma);
    if (option.starts_with(name) &&
        (option.size() == name.size() || option[name.size()] == '=')) {
      return option;
    }
    if (comma == std::string_view::npos) break;
    options.remove_prefix(comma + 1);
  }
  return {};
}

}  // namespace

std::uint64_t OptionNumber(std::string_view options, std::string_view name) {
  const std::string_view option = FindOption(options, name);
  std::uint64_t value = 0;
  if (option.size() > name.size()) {
    std::from_chars(option.data() + name.size() + 1,
                    option.data() + option.size(), value);
  }
  return value;
}

bool HasOption(std::string_view options, std::string_view name) {
  const std::string_view option = FindOption(options, name);
  return !option.empty() && option.size() == name.size();
}

VolumeClockReading ClockOf(std::string_view type, std::string_view options,
                           int kernel_minutes_west) {
  const bool vfat = type == "vfat" || type == "msdos";
  if (!vfat && type != "exfat") return {};
  VolumeClockReading reading{vfat ? VolumeClock::kWallClock
                                  : VolumeClock::kExfat};
  // time_offset= is in minutes east of UTC; vfat prints tz=UTC for an
  // offset of 0, and exFAT the flag sys_tz for the kernel's zone.
  constexpr std::string_view kOffset = "time_offset=";
  const std::string_view given = FindOption(options, "time_offset");
  int minutes_east = 0;
  if (given.size() > kOffset.size()) {
    std::from_chars(given.data() + kOffset.size(), given.data() + given.size(),
                    minutes_east);
  } else if (vfat ? FindOption(options, "tz").empty()
                  : HasOption(options, "sys_tz")) {
    minutes_east = -kernel_minutes_west;
  }
  reading.offset = std::chrono::minutes{minutes_east};
  return reading;
}

bool IsOfferedVolume(std::string_view path, std::string_view type) {
  static constexpr std::array<std::string_view, 25> kPseudoFileSystems = {
      "autofs",    "binfmt_misc", "bpf",    "cgroup",     "cgroup2",
      "configfs",  "debugfs",     "devpts", "devtmpfs",   "efivarfs",
      "fusectl",   "hugetlbfs",   "mqueue", "nsfs",       "overlay",
      "proc",      "pstore",      "ramfs",  "rpc_pipefs", "securityfs",
      "selinuxfs", "squashfs",    "sysfs",  "tmpfs",      "tracefs"};
  // Folders whose mounts serve the system, not the user.
  static constexpr std::array<std::string_view, 4> kSystemFolders = {
      "/proc", "/sys", "/dev", "/run"};
  if (std::find(kPseudoFileSystems.begin(), kPseudoFileSystems.end(), type) !=
      kPseudoFileSystems.end()) {
    return false;
  }
  // Removable media appear under /run/media on many desktops, and the
  // shares the file manager opened under /run/user/UID/gvfs: offered, so
  // that a run over one says how to reach it so that it can be restamped.
  if (path.starts_with("/run/media/") || type == "fuse.gvfsd-fuse") {
    return true;
  }
  return std::none_of(kSystemFolders.begin(), kSystemFolders.end(),
                      [path](std::string_view folder) {
                        return PosixPaths().IsWithin(path, folder);
                      });
}

std::string VolumeSourceOf(const std::string& path) {
  std::string point;
  std::string source;
  for (const Mount& mount : Mounts(MachineMountTable)) {
    // Of the mounts that hold the path, the last in the table is on top.
    if (PosixPaths().IsWithin(path, mount.point) &&
        mount.point.size() >= point.size()) {
      point = mount.point;
      source = mount.source;
    }
  }
  return source;
}

std::vector<MountedVolume> UserVolumes() {
  const std::map<std::filesystem::path, std::string> labels = Labels();
  MountedVolume root{"/", "", "", ""};
  std::map<std::string, MountedVolume> others;  // by path: a remount replaces
  for (Mount& mount : Mounts(MachineMountTable)) {
    std::string label;
    // Only a device's name is followed, never one that would be looked up
    // from the working folder, which may be on a volume that does not answer.
    if (mount.source.starts_with("/dev/")) {
      std::error_code error;
      const auto found =
          labels.find(std::filesystem::canonical(mount.source, error));
      if (!error && found != labels.end()) label = found->second;
    }
    MountedVolume volume{std::move(mount.point), std::move(mount.type),
                         std::move(mount.source), std::move(label)};
    if (volume.point == "/") {
      root = std::move(volume);
    } else if (IsOfferedVolume(volume.point, volume.type)) {
      others[volume.point] = std::move(volume);
    }
  }
  std::vector<MountedVolume> volumes = {std::move(root)};
  for (auto& [point, volume] : others) volumes.push_back(std::move(volume));
  return volumes;
}

}  // namespace quorbel::platform
