#pragma once

// Paths as Windows writes them: a drive's root ("C:\") or a share's
// ("\\nas\frames\"), and "\" between folders ("/" read as one too); names
// are UTF-8 here and UTF-16 on the volume. Also how such a path becomes the
// form the system is handed (win32_names.h). Nothing here asks a volume.

#include <cstddef>
#include <string_view>

#include "platform/path_syntax.h"

namespace quorbel::platform {

const PathSyntax& WindowsPaths();

// The length of the root `path` starts with ("C:\" or "\\server\share", up to
// the separator after the share), or 0 where it starts with none.
std::size_t WindowsRootLength(std::string_view path);

}  // namespace quorbel::platform
