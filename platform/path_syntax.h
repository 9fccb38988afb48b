#pragma once

// Paths as a system writes them, as text: its root, its separator, which
// path lies within which. Nothing here asks a volume. Each platform gives
// its own (path_rules/posix_paths.h is Linux's), through its System.

#include <string>
#include <string_view>
#include <vector>

namespace quorbel::platform {

// One folder of a chain: its name as shown and its whole path.
struct FolderLink {
  std::string name;
  std::string path;
};

// Every call may be made from several threads at once.
class PathSyntax {
 public:
  virtual ~PathSyntax() = default;

  // The root of the system's own volume: where a folder is shown from when
  // no other can be.
  virtual std::string Root() const = 0;
  // True when `path` names a place without a working folder.
  virtual bool IsAbsolute(std::string_view path) const = 0;
  // True when `path` is `folder` or lies below it: "/data" holds "/data/a"
  // but not "/database"; a root holds every absolute path on it.
  virtual bool IsWithin(std::string_view path,
                        std::string_view folder) const = 0;
  // The folder path and a name joined by exactly one separator.
  virtual std::string JoinPath(std::string_view folder,
                               std::string_view name) const = 0;
  // The folder `wanted` names (absolute, or from the folder `working`) as an
  // absolute path without "." parts and without repeated or trailing
  // separators: as "quorbel ." names the working folder itself. ".." is
  // kept: where a link leads, only the system can tell.
  virtual std::string FolderPathOf(std::string_view working,
                                   std::string_view wanted) const = 0;
  // The folders from the root down to the absolute `path`: ("/", "/"),
  // ("data", "/data"), ("night1", "/data/night1"). Repeated and trailing
  // separators are passed over.
  virtual std::vector<FolderLink> FolderChain(std::string_view path) const = 0;
};

}  // namespace quorbel::platform
