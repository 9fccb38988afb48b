/*
 * Checks VolumeIndexFor on POSIX paths, first against nested and similarly named mounts, then
 * against lists where no mount holds the path.
 */
#include "folders/paths.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/path_rules/posix_paths.h"
#include "testing/table.h"

namespace quorbel {
namespace {

const platform::PathSyntax& kPaths = platform::PosixPaths();

TEST(VolumeIndexForTest, TakesTheMountThatHoldsThePathMostClosely) {
  const std::vector<Volume> volumes = {{"/", ""},
                                       {"/mnt/data", "DATA"},
                                       {"/mnt/data/night", ""},
                                       {"/mnt/d", ""}};
  // A mount matches whole path components only: "/mnt/data/nights" gives 1, not 2, since
  // "/mnt/data/night" is merely a textual prefix of it.
  const testing::Case<const char*, int> kCases[] = {
      {"/", 0},
      {"/home/user", 0},
      {"/mnt/data", 1},
      {"/mnt/data/a/b", 1},
      {"/mnt/data/night", 2},
      {"/mnt/data/nights", 1},
      {"/mnt/database", 0},
      {"/mnt/d/x", 3},
  };
  testing::ExpectCases(
      [&](const char* path) { return VolumeIndexFor(kPaths, volumes, path); },
      kCases);
  EXPECT_EQ(VolumeIndexFor(kPaths, {}, "/data"), -1);
  // With no "/" in the list, nothing catches paths outside the mounts.
  EXPECT_EQ(VolumeIndexFor(kPaths, {{"/mnt/data", ""}}, "/home"), -1);
}

}  // namespace
}  // namespace quorbel
