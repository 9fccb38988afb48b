#include "folders/paths.h"

#include <filesystem>

namespace quorbel {

bool IsWithin(std::string_view path, std::string_view folder) {
  if (folder.empty() || !path.starts_with(folder)) return false;
  return path.size() == folder.size() || folder.back() == '/' ||
         path[folder.size()] == '/';
}

std::string JoinPath(std::string_view folder, std::string_view name) {
  std::string path(folder);
  if (path.empty() || path.back() != '/') path += '/';
  path += name;
  return path;
}

std::string FolderPathOf(std::string_view working, std::string_view wanted) {
  const std::string joined =
      wanted.starts_with('/') ? std::string(wanted) : JoinPath(working, wanted);
  std::string path;
  std::size_t at = 0;
  while (at < joined.size()) {
    std::size_t end = joined.find('/', at);
    if (end == std::string::npos) end = joined.size();
    const std::string_view part(joined.data() + at, end - at);
    if (!part.empty() && part != ".") {
      path += '/';
      path += part;
    }
    at = end + 1;
  }
  return path.empty() ? std::string(1, '/') : path;
}

std::vector<FolderLink> FolderChain(std::string_view path) {
  std::vector<FolderLink> chain = {{"/", "/"}};
  std::filesystem::path so_far = "/";
  for (const std::filesystem::path& part :
       std::filesystem::path(path).relative_path()) {
    if (part.empty()) continue;  // what a trailing "/" leaves
    so_far /= part;
    chain.push_back({part.string(), so_far.string()});
  }
  return chain;
}

int VolumeIndexFor(const std::vector<Volume>& volumes, std::string_view path) {
  int best = -1;
  std::size_t best_length = 0;
  for (std::size_t i = 0; i < volumes.size(); ++i) {
    const std::string& mount = volumes[i].path;
    if (IsWithin(path, mount) && (best < 0 || mount.size() > best_length)) {
      best = static_cast<int>(i);
      best_length = mount.size();
    }
  }
  return best;
}

}  // namespace quorbel
