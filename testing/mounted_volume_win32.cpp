// Windows: the tests mount no volume of their own (that needs an
// administrator and images this machine cannot make there), so every volume
// asked for is not mounted, and a test that needs one skips, as it does on
// Linux where it does not run as root.

#include "testing/mounted_volume.h"

namespace quorbel::testing {

MountedVolume::MountedVolume(const TempFolder& /*folder*/, Kind /*kind*/) {}
MountedVolume::~MountedVolume() = default;
// (Members as on Linux, where they ask the volume mounted.)
// NOLINTNEXTLINE(readability-convert-member-functions-to-static)
std::uint64_t MountedVolume::FlushesSent() const { return 0; }
// NOLINTNEXTLINE(readability-convert-member-functions-to-static)
bool MountedVolume::SetAnswering(bool /*answering*/) const { return false; }

}  // namespace quorbel::testing
