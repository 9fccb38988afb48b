#include "folders/paths.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "testing/table.h"

namespace quorbel {
namespace {

using Paths = std::pair<const char*, const char*>;

TEST(IsWithinTest, HoldsAPathOnlyAtAFolderBoundary) {
  // Each case: a path, a folder, and whether the folder holds the path.
  const testing::Case<Paths, bool> kCases[] = {
      {{"/data/a", "/data"}, true},    {{"/data", "/data"}, true},
      {{"/database", "/data"}, false}, {{"/data/a", "/data/"}, true},
      {{"/anything", "/"}, true},      {{"/", "/"}, true},
      {{"/dat", "/data"}, false},      {{"/data", ""}, false},
  };
  testing::ExpectCases(
      [](const Paths& in) { return IsWithin(in.first, in.second); }, kCases);
}

TEST(JoinPathTest, PutsExactlyOneSeparator) {
  EXPECT_EQ(JoinPath("/", "a.fit"), "/a.fit");
  EXPECT_EQ(JoinPath("/data", "a.fit"), "/data/a.fit");
  EXPECT_EQ(JoinPath("/data/", "a.fit"), "/data/a.fit");
}

TEST(FolderPathOfTest, LeavesOutDotsAndRepeatedSlashes) {
  const struct {
    const char* working;
    const char* wanted;
    const char* path;
  } kCases[] = {
      {"/data", ".", "/data"},
      {"/data", "./night1/", "/data/night1"},
      {"/data/", "night1//./raw", "/data/night1/raw"},
      {"/data", "/other/.", "/other"},
      {"/", ".", "/"},
      {"/data", "..", "/data/.."},  // where a link leads is the system's
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(FolderPathOf(c.working, c.wanted), c.path)
        << c.working << " " << c.wanted;
  }
}

TEST(FolderChainTest, GoesFromTheRootDown) {
  using Chain = std::vector<std::pair<std::string, std::string>>;
  const struct {
    const char* path;
    Chain chain;
  } kCases[] = {
      {"/", {{"/", "/"}}},
      {"/data", {{"/", "/"}, {"data", "/data"}}},
      {"/data/night1",
       {{"/", "/"}, {"data", "/data"}, {"night1", "/data/night1"}}},
      {"//data//night1/",
       {{"/", "/"}, {"data", "/data"}, {"night1", "/data/night1"}}},
      {"/night\x90\xaf", {{"/", "/"}, {"night\x90\xaf", "/night\x90\xaf"}}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.path);
    Chain chain;
    for (const FolderLink& link : FolderChain(c.path)) {
      chain.emplace_back(link.name, link.path);
    }
    EXPECT_EQ(chain, c.chain);
  }
}

TEST(VolumeIndexForTest, TakesTheMountThatHoldsThePathMostClosely) {
  const std::vector<Volume> volumes = {{"/", ""},
                                       {"/mnt/data", "DATA"},
                                       {"/mnt/data/night", ""},
                                       {"/mnt/d", ""}};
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
      [&](const char* path) { return VolumeIndexFor(volumes, path); }, kCases);
  EXPECT_EQ(VolumeIndexFor({}, "/data"), -1);
  EXPECT_EQ(VolumeIndexFor({{"/mnt/data", ""}}, "/home"), -1);
}

}  // namespace
}  // namespace quorbel
