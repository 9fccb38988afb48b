#include "platform/path_rules/win32_paths.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace quorbel::platform {
namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

char Lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

// Windows compares names without regard to case: "C:\Data" holds
// "c:\data\a". Only ASCII is folded; a volume folds more, which only widens
// what a path holds.
bool SameText(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const char x = IsSeparator(a[i]) ? '\\' : Lower(a[i]);
    const char y = IsSeparator(b[i]) ? '\\' : Lower(b[i]);
    if (x != y) return false;
  }
  return true;
}

bool IsDriveLetter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// The root as it is written in a path: "C:\" with the letter in capitals,
// "\\server\share\".
std::string RootOf(std::string_view path, std::size_t length) {
  std::string root(path.substr(0, length));
  for (char& c : root) {
    if (c == '/') c = '\\';
  }
  if (length == 3) {
    if (root[0] >= 'a' && root[0] <= 'z') root[0] = char(root[0] - 'a' + 'A');
    return root;
  }
  root += '\\';
  return root;
}

// The parts after the root, with "." left out and ".." taking the part
// before it away, as Windows itself reads a path: its "..", unlike Linux's,
// goes back along the path written, never along a link.
std::vector<std::string_view> PartsOf(std::string_view rest) {
  std::vector<std::string_view> parts;
  std::size_t at = 0;
  while (at <= rest.size()) {
    std::size_t end = at;
    while (end < rest.size() && !IsSeparator(rest[end])) ++end;
    const std::string_view part = rest.substr(at, end - at);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    at = end + 1;
  }
  return parts;
}

class Windows final : public PathSyntax {
 public:
  std::string Root() const override { return "C:\\"; }

  bool IsAbsolute(std::string_view path) const override {
    return WindowsRootLength(path) != 0;
  }

  bool IsWithin(std::string_view path, std::string_view folder) const override {
    if (folder.empty() || path.size() < folder.size() ||
        !SameText(path.substr(0, folder.size()), folder)) {
      return false;
    }
    return path.size() == folder.size() || IsSeparator(folder.back()) ||
           IsSeparator(path[folder.size()]);
  }

  std::string JoinPath(std::string_view folder,
                       std::string_view name) const override {
    std::string path(folder);
    if (path.empty() || !IsSeparator(path.back())) path += '\\';
    path += name;
    return path;
  }

  std::string FolderPathOf(std::string_view working,
                           std::string_view wanted) const override {
    std::string joined;
    if (IsAbsolute(wanted)) {
      joined = wanted;
    } else if (!wanted.empty() && IsSeparator(wanted[0])) {
      // "\data": the root of the working folder's drive or share.
      joined =
          RootOf(working, WindowsRootLength(working)) + std::string(wanted);
    } else {
      joined = JoinPath(working, wanted);
    }
    const std::size_t root_length = WindowsRootLength(joined);
    if (root_length == 0) return Root();
    std::string path = RootOf(joined, root_length);
    const std::vector<std::string_view> parts =
        PartsOf(std::string_view(joined).substr(root_length));
    for (std::size_t i = 0; i < parts.size(); ++i) {
      if (i != 0) path += '\\';
      path += parts[i];
    }
    return path;
  }

  std::vector<FolderLink> FolderChain(std::string_view path) const override {
    const std::size_t root_length = WindowsRootLength(path);
    if (root_length == 0) return {{Root(), Root()}};
    std::string so_far = RootOf(path, root_length);
    std::string root_name = so_far;
    if (root_length != 3) root_name.pop_back();  // "\\nas\frames"
    std::vector<FolderLink> chain = {{root_name, so_far}};
    for (const std::string_view part : PartsOf(path.substr(root_length))) {
      so_far = JoinPath(so_far, part);
      chain.push_back({std::string(part), so_far});
    }
    return chain;
  }
};

}  // namespace

std::size_t WindowsRootLength(std::string_view path) {
  if (path.size() >= 3 && IsDriveLetter(path[0]) && path[1] == ':' &&
      IsSeparator(path[2])) {
    return 3;
  }
  if (path.size() >= 2 && IsSeparator(path[0]) && IsSeparator(path[1])) {
    // \\server\share: two parts after the two separators.
    std::size_t at = 2;
    for (int part = 0; part < 2; ++part) {
      while (at < path.size() && !IsSeparator(path[at])) ++at;
      if (part == 0) {
        if (at == path.size()) return 0;  // a server with no share
        ++at;
      }
    }
    return at;
  }
  return 0;
}

const PathSyntax& WindowsPaths() {
  static const Windows paths;
  return paths;
}

}  // namespace quorbel::platform
