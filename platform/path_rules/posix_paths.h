#pragma once

// Paths as POSIX writes them: one root, "/", and "/" between folders;
// names are bytes.

#include "platform/path_syntax.h"

namespace quorbel::platform {

const PathSyntax& PosixPaths();

}  // namespace quorbel::platform
