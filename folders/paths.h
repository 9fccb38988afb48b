#pragma once

// The volume a folder lies on, among those a user may pick. Paths are
// text, written as the system writes them (platform/path_syntax.h): nothing
// here calls the operating system.

#include <string>
#include <string_view>
#include <vector>

#include "platform/path_syntax.h"
#include "platform/system.h"

namespace quorbel {

// A mounted volume that a user would pick: its mount path, its label,
// empty where it has none, and its kind of drive where the system tells.
struct Volume {
  std::string path;
  std::string label;
  platform::DriveKind kind = platform::DriveKind::kUnknown;
};

// The index in `volumes` of the volume whose mount path holds `path` most
// closely, or -1 when none does.
int VolumeIndexFor(const platform::PathSyntax& paths,
                   const std::vector<Volume>& volumes, std::string_view path);

}  // namespace quorbel
