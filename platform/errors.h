#pragma once

// The C library's errors as the layers above read them: a kind that every
// platform maps its own errors into, and the system's words for the details.

#include "base/status.h"

namespace quorbel::platform {

// The cause of the C library's error `error` (an errno value), its words in
// English whatever the process's locale.
Cause ErrnoCause(int error);

}  // namespace quorbel::platform
