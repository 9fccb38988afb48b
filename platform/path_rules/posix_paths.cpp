/*
 * Handles Linux paths purely as text, so nothing here touches the disk or follows a link.
 * FolderPathOf yields an absolute path without empty or "." parts, the form that the byte-by-byte
 * comparison in IsWithin needs to give a true answer.
 */
#include "platform/path_rules/posix_paths.h"

#include <filesystem>

namespace quorbel::platform {
namespace {

class Posix final : public PathSyntax {
 public:
  std::string Root() const override { return std::string(1, '/'); }

  bool IsAbsolute(std::string_view path) const override {
    return path.starts_with('/');
  }

  bool IsWithin(std::string_view path, std::string_view folder) const override {
    if (folder.empty() || !path.starts_with(folder)) return false;
    // The match must end at a slash: "/media/ab" is not within "/media/a", while the root "/"
    // already ends in its own.
    return path.size() == folder.size() || folder.back() == '/' ||
           path[folder.size()] == '/';
  }

  std::string JoinPath(std::string_view folder,
                       std::string_view name) const override {
    std::string path(folder);
    if (path.empty() || path.back() != '/') path += '/';
    path += name;
    return path;
  }

  std::string FolderPathOf(std::string_view working,
                           std::string_view wanted) const override {
    const std::string joined =
        IsAbsolute(wanted) ? std::string(wanted) : JoinPath(working, wanted);
    std::string path;
    std::size_t at = 0;
    while (at < joined.size()) {
      std::size_t end = joined.find('/', at);
      if (end == std::string::npos) end = joined.size();
      const std::string_view part(joined.data() + at, end - at);
      // "b//./c/" under "/a" becomes "/a/b/c". A ".." stays, because removing it with the part
      // before it changes the meaning where that part is a symbolic link.
      if (!part.empty() && part != ".") {
        path += '/';
        path += part;
      }
      at = end + 1;
    }
    return path.empty() ? std::string(1, '/') : path;
  }

  std::vector<FolderLink> FolderChain(std::string_view path) const override {
    // "/a/b" gives "/", "/a" and "/a/b", outermost first.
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
};

}  // namespace

const PathSyntax& PosixPaths() {
  static const Posix paths;
  return paths;
}

}  // namespace quorbel::platform
