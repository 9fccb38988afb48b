#pragma once

// Windows' errors as the layers above read them: the kind every platform
// maps its own errors into, and the system's own words for it, in the
// user's language.

#include <cstdint>

#include "base/status.h"

namespace quorbel::platform {

// The cause of the Windows error `error` (a GetLastError value).
Cause WindowsCause(std::uint32_t error);

}  // namespace quorbel::platform
