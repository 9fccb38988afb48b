#pragma once

// Real volumes of the kinds users keep frames on, made from an image file in
// a temporary folder and mounted for the life of the object. Needs root and
// the kind's tools; where the volume cannot be made or mounted, mounted() is
// false and the test skips.

#include <cstdint>
#include <string>

#include "testing/temp_folder.h"

namespace quorbel::testing {

class MountedVolume {
 public:
  enum class Kind {
    kBtrfs,             // on a loop device, in the kernel
    kExt4ThroughFuse,   // fuse2fs on the image file: FUSE, no block device
    kExfatThroughFuse,  // exfat-fuse on a loop device: FUSE on a block device
    kNtfsThroughFuse,   // ntfs-3g on a loop device: FUSE on a block device
    // xfs on a loop device, in the kernel: 4 TiB (a sparse image) in eight
    // allocation groups, so that the inode numbers of the fifth and later
    // pass 2^32, as on any xfs volume of that size.
    kLargeXfs,
    kExt4,  // on a loop device, in the kernel: direct writes offered
    kXfs,   // likewise
  };

  MountedVolume(const TempFolder& folder, Kind kind);
  ~MountedVolume();
  MountedVolume(const MountedVolume&) = delete;
  MountedVolume& operator=(const MountedVolume&) = delete;

  bool mounted() const { return mounted_; }
  const std::string& image() const { return image_; }
  // Where the volume is mounted.
  const std::string& root() const { return mount_point_; }
  std::string Path(const std::string& name) const {
    return mount_point_ + "/" + name;
  }
  // The cache flushes the volume's loop device has been asked for since it
  // was set up (none where it has no loop device): what reaches a disk's
  // write cache.
  std::uint64_t FlushesSent() const;
  // Stops the volume's FUSE daemon, so that every call into the volume
  // waits, as on a hard NFS mount whose server has stopped answering; or
  // lets it go on again. False where no daemon of it was found.
  bool SetAnswering(bool answering) const;

 private:
  std::string image_;
  std::string mount_point_;
  bool mounted_ = false;
};

}  // namespace quorbel::testing
