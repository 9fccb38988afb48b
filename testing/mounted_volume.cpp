#include "testing/mounted_volume.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace quorbel::testing {
namespace {

// How to make an empty volume of a kind in a sparse image of `size`, and
// the command that mounts such an image ("IMAGE MOUNT_POINT" follow it).
struct Recipe {
  MountedVolume::Kind kind;
  const char* size;
  const char* make;
  const char* mount;
};
constexpr Recipe kRecipes[] = {
    {MountedVolume::Kind::kBtrfs, "128M", "mkfs.btrfs -q -M", "mount -o loop"},
    {MountedVolume::Kind::kExt4ThroughFuse, "64M", "mkfs.ext4 -q -F",
     "fuse2fs"},
    {MountedVolume::Kind::kExfatThroughFuse, "64M", "mkfs.exfat",
     "mount -t exfat-fuse -o loop"},
    {MountedVolume::Kind::kNtfsThroughFuse, "64M", "mkntfs -F -Q -q",
     "mount -t ntfs-3g -o loop"},
    // The smallest log xfs takes is the one part of the image written.
    {MountedVolume::Kind::kLargeXfs, "4T",
     "mkfs.xfs -q -d agcount=8 -l size=64m", "mount -o loop"},
    {MountedVolume::Kind::kExt4, "64M", "mkfs.ext4 -q -F", "mount -o loop"},
    // xfs takes no volume under 300 MB.
    {MountedVolume::Kind::kXfs, "512M", "mkfs.xfs -q", "mount -o loop"},
};

// The commands that make an empty volume of `kind` in `image`, and mount it
// on `mount_point`; tools that are missing make them fail.
std::string MakeAndMount(MountedVolume::Kind kind, const std::string& image,
                         const std::string& mount_point) {
  const std::string quoted_image = "'" + image + "'";
  const std::string quoted_point = "'" + mount_point + "'";
  for (const Recipe& recipe : kRecipes) {
    if (recipe.kind != kind) continue;
    std::string command = "(truncate -s ";
    command += recipe.size;
    command += " " + quoted_image + " && ";
    command += recipe.make;
    command += " " + quoted_image + ") >/dev/null 2>&1 && mkdir ";
    command += quoted_point + " && ";
    command += recipe.mount;
    command += " " + quoted_image;
    command += " " + quoted_point + " >/dev/null 2>&1";
    return command;
  }
  return "false";
}

}  // namespace

MountedVolume::MountedVolume(const TempFolder& folder, Kind kind)
    : image_(folder.Path("volume.img")), mount_point_(folder.Path("volume")) {
  mounted_ = ::geteuid() == 0 &&
             std::system(MakeAndMount(kind, image_, mount_point_).c_str()) == 0;
}

std::uint64_t MountedVolume::FlushesSent() const {
  // The loop device that holds the image, then its counters: the 16th of
  // /sys/block/loopN/stat counts the flushes it completed.
  const std::string command = "losetup -j '" + image_ + "' 2>/dev/null";
  std::string device;
  if (std::FILE* pipe = ::popen(command.c_str(), "r")) {
    char line[256] = {};
    if (std::fgets(line, sizeof line, pipe) != nullptr) device = line;
    ::pclose(pipe);
  }
  const std::size_t colon = device.find(':');
  if (colon == std::string::npos) return 0;
  device.resize(colon);
  std::ifstream stat("/sys/block/" + device.substr(device.rfind('/') + 1) +
                     "/stat");
  std::uint64_t field = 0;
  constexpr int kFlushesCompleted = 16;
  for (int i = 0; i < kFlushesCompleted && (stat >> field); ++i) {
  }
  return field;
}

bool MountedVolume::SetAnswering(bool answering) const {
  // The daemon is the process whose command line names the image.
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string pid = entry.path().filename().string();
    if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream cmdline(entry.path() / "cmdline", std::ios::binary);
    const std::string line((std::istreambuf_iterator<char>(cmdline)),
                           std::istreambuf_iterator<char>());
    if (line.find(image_) != std::string::npos &&
        line.find("mount") == std::string::npos) {
      return ::kill(std::stoi(pid), answering ? SIGCONT : SIGSTOP) == 0;
    }
  }
  return false;
}

MountedVolume::~MountedVolume() {
  if (mounted_) {
    const std::string command = "umount '" + mount_point_ + "'";
    EXPECT_EQ(std::system(command.c_str()), 0);
  }
}

}  // namespace quorbel::testing
