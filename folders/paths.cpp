/*
 * Scans the volumes once and keeps the longest mount path that holds the given path.
 */
#include "folders/paths.h"

namespace quorbel {

int VolumeIndexFor(const platform::PathSyntax& paths,
                   const std::vector<Volume>& volumes, std::string_view path) {
  int best = -1;
  std::size_t best_length = 0;
  for (std::size_t i = 0; i < volumes.size(); ++i) {
    const std::string& mount = volumes[i].path;
    // Strictly longer, so of two equal mount paths the earlier stays.
    if (paths.IsWithin(path, mount) &&
        (best < 0 || mount.size() > best_length)) {
      best = static_cast<int>(i);
      best_length = mount.size();
    }
  }
  return best;
}

}  // namespace quorbel
