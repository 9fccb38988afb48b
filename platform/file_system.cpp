/*
 * Fallbacks for a file system that overrides none of these calls: the special reads end in the
 * virtual ReadAt, a durable write becomes WriteAt and then FlushWithTime, and the checks refuse
 * nothing.
 */
#include "platform/file_system.h"

#include <map>
#include <memory>

namespace quorbel::platform {

Status File::ReadStoredAt(std::int64_t offset, char* out,
                          std::size_t length) const {
  return ReadAt(offset, out, length);
}

Status File::ReadLeanAt(std::int64_t offset, char* out,
                        std::size_t length) const {
  return ReadAt(offset, out, length);
}

Status File::ReplaceDirect(std::int64_t /*offset*/, const char* /*before*/,
                           const char* /*after*/, std::size_t /*length*/,
                           Direct& outcome) {
  // Ok alone does not mean the bytes were replaced; the caller must read `outcome` too.
  outcome = Direct::kNotOffered;
  return Status::Ok();
}

Status File::WriteDurablyAt(std::int64_t offset, const char* data,
                            std::size_t length,
                            std::optional<FileTime>& moved_to) {
  // Cleared first, so that a time left from an earlier call is not taken for this write's, even
  // when the write fails.
  moved_to.reset();
  if (Status written = WriteAt(offset, data, length); !written.ok()) {
    return written;
  }
  return FlushWithTime();
}

Status File::CheckHold(const LocksSeen& /*seen*/) const { return Status::Ok(); }

Status File::CheckWritable() const { return Status::Ok(); }

std::unique_ptr<LocksSeen> FileSystem::LookAtLocks() {
  return std::make_unique<LocksSeen>();
}

std::vector<Status> FileSystem::Flush(std::span<File* const> files) {
  std::vector<Status> flushed;
  flushed.reserve(files.size());
  std::map<VolumeId, Status> volumes;  // each local volume's one flush
  for (File* file : files) {
    if (file->storage() != Storage::kLocal) {
      flushed.push_back(file->FlushWithTime());
      continue;
    }
    // For local files b, a, c of one volume, only b's try_emplace adds an entry and flushes; a and
    // c find it and get a copy of b's status, failure included.
    auto [volume, added] =
        volumes.try_emplace(file->identity().volume(), Status::Ok());
    if (added) volume->second = file->FlushVolume();
    flushed.push_back(volume->second);
  }
  return flushed;
}

}  // namespace quorbel::platform
