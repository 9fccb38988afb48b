#include "platform/file_system.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "testing/mounted_volume.h"
#include "testing/temp_folder.h"

namespace quorbel::platform {
namespace {

using testing::MountedVolume;
using testing::TempFolder;

// Makes an empty file at `path` and tells where its volume keeps it.
Storage StorageOfNewFile(const std::string& path) {
  std::FILE* made = std::fopen(path.c_str(), "w");
  EXPECT_NE(made, nullptr) << path;
  if (made != nullptr) std::fclose(made);
  File file;
  EXPECT_TRUE(OpenForReading(path, file).ok()) << path;
  return file.storage();
}

// What decides between one flush of the volume and a flush of each file:
// the file-system type as the system reports it and, for FUSE, whether the
// volume has a block device. Images that cannot be mounted here are passed
// over.
TEST(StorageTest, TellsVolumesOfThisMachineFromServedOnes) {
  TempFolder folder;
  EXPECT_EQ(StorageOfNewFile(folder.Path("disk.fit")), Storage::kLocal);
  const std::string memory =
      "/dev/shm/quorbel-storage-test-" + std::to_string(::getpid());
  if (::access("/dev/shm", W_OK) == 0) {
    EXPECT_EQ(StorageOfNewFile(memory), Storage::kLocal);  // tmpfs
    ::unlink(memory.c_str());
  }
  const struct {
    MountedVolume::Kind kind;
    Storage expected;
    const char* what;
  } kVolumes[] = {
      {MountedVolume::Kind::kBtrfs, Storage::kLocal, "btrfs on a loop device"},
      {MountedVolume::Kind::kExfatThroughFuse, Storage::kLocal,
       "exfat-fuse on a loop device (fuseblk)"},
      {MountedVolume::Kind::kExt4ThroughFuse, Storage::kServed,
       "fuse2fs on an image file"},
  };
  for (const auto& volume : kVolumes) {
    SCOPED_TRACE(volume.what);
    TempFolder place;
    MountedVolume mounted(place, volume.kind);
    if (!mounted.mounted()) continue;
    EXPECT_EQ(StorageOfNewFile(mounted.Path("a.fit")), volume.expected);
  }
}

}  // namespace
}  // namespace quorbel::platform
