#pragma once

// Paths as text: which folder lies within which, the chain of folders from
// the root down, and the volume a folder lies on. Nothing here calls the
// operating system.

#include <string>
#include <string_view>
#include <vector>

namespace quorbel {

// True when `path` is `folder` or lies below it: "/data" holds "/data/a"
// but not "/database"; "/" holds every absolute path.
bool IsWithin(std::string_view path, std::string_view folder);

// The folder path and a name joined by exactly one "/".
std::string JoinPath(std::string_view folder, std::string_view name);

// The folder `wanted` names (absolute, or from the folder `working`) as an
// absolute path without "." parts and without repeated or trailing "/": as
// "quorbel ." names the working folder itself. ".." is kept: where a link
// leads, only the system can tell.
std::string FolderPathOf(std::string_view working, std::string_view wanted);

// One folder of a chain: its name as shown and its whole path.
struct FolderLink {
  std::string name;
  std::string path;
};

// The folders from the root down to the absolute `path`: ("/", "/"),
// ("data", "/data"), ("night1", "/data/night1"). Repeated and trailing "/"
// are passed over.
std::vector<FolderLink> FolderChain(std::string_view path);

// A mounted volume that a user would pick: its mount path and its label,
// empty where it has none.
struct Volume {
  std::string path;
  std::string label;
};

// The index in `volumes` of the volume whose mount path holds `path` most
// closely, or -1 when none does.
int VolumeIndexFor(const std::vector<Volume>& volumes, std::string_view path);

}  // namespace quorbel
