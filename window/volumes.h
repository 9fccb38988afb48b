#pragma once

// The volumes the drive selector offers, as Qt finds them mounted.

#include <vector>

#include "folders/paths.h"

namespace quorbel {

// "/" first, then the machine's other mounted volumes that a user would pick
// (IsOfferedVolume), by path, each with its label where it has one.
std::vector<Volume> OfferedVolumes();

}  // namespace quorbel
