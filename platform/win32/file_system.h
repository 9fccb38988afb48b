#pragma once

// Windows' file system, which DefaultFileSystem() gives (the folders and
// files of this machine and of its shares, by the Win32 calls), and what it
// tells beside it.

#include <string>

#include "platform/file_system.h"

namespace quorbel::platform {

// The process's working folder, as a user would type it (without the
// "\\?\" of a long path).
Status ProcessWorkingFolder(std::string& path);

}  // namespace quorbel::platform
