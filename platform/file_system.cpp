/*
 * Flushes files in one pass, keeping each local volume's result for its later files to reuse.
 */
#include "platform/file_system.h"

#include <map>

namespace quorbel::platform {

std::vector<Status> FileSystem::Flush(std::span<File* const> files) {
  std::vector<Status> flushed;
  flushed.reserve(files.size());
  std::map<VolumeId, Status> volumes;  // each local volume's one flush
  for (File* file : files) {
    if (file->storage() != Storage::kLocal) {
      flushed.push_back(file->FlushWithTime());
      continue;
    }
    auto [volume, added] =
        volumes.try_emplace(file->identity().volume(), Status::Ok());
    // Given b, a, c on one volume, only b inserts and flushes; a and c get its status, error
    // included.
    if (added) volume->second = file->FlushVolume();
    flushed.push_back(volume->second);
  }
  return flushed;
}

}  // namespace quorbel::platform
