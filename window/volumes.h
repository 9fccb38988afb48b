#pragma once

// The volumes the drive selector offers: at once from the system's table of
// mounts, then each asked, off the window's thread, whether it is one.

#include <QFuture>
#include <string>
#include <vector>

#include "folders/paths.h"
#include "platform/system.h"

namespace quorbel {

// The system's root first, then the machine's other mounted volumes that a
// user would pick, by path, each with its label where it has one. Read from
// the system's table of mounts and labels only: no volume is asked, so a
// volume that has stopped answering (a share out of reach, a FUSE daemon
// that hangs) keeps nothing waiting.
std::vector<Volume> OfferedVolumes(const platform::System& system);

// Whether the volume mounted at `path` has a folder at its root, as a volume
// a user picks has (a single file bound into place, as containers do, has
// not). Asked on a thread of its own, which waits as long as the volume
// does; the answer comes through the future, whenever it comes.
QFuture<bool> AskIsFolder(const std::string& path);

}  // namespace quorbel
