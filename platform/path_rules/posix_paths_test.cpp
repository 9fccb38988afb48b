/*
 * Checks the answers of PosixPaths() about path text: which folder holds a path, how a name is
 * joined to a folder, how a wanted folder becomes absolute, and the chain of folders from the
 * root. The tests share no state, and a failure in the looped tables names its case.
 */
#include "platform/path_rules/posix_paths.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "testing/table.h"

namespace quorbel::platform {
namespace {

using Paths = std::pair<const char*, const char*>;

// "/database" begins with the text "/data", so comparing prefixes alone would accept it; what
// follows the prefix decides. An empty folder holds nothing, though any text begins with "".
TEST(IsWithinTest, HoldsAPathOnlyAtAFolderBoundary) {
  // Each case: a path, a folder, and whether the folder holds the path.
  const testing::Case<Paths, bool> kCases[] = {
      {{"/data/a", "/data"}, true},    {{"/data", "/data"}, true},
      {{"/database", "/data"}, false}, {{"/data/a", "/data/"}, true},
      {{"/anything", "/"}, true},      {{"/", "/"}, true},
      {{"/dat", "/data"}, false},      {{"/data", ""}, false},
  };
  testing::ExpectCases(
      [](const Paths& in) {
        return PosixPaths().IsWithin(in.first, in.second);
      },
      kCases);
}

TEST(JoinPathTest, PutsExactlyOneSeparator) {
  EXPECT_EQ(PosixPaths().JoinPath("/", "a.fit"), "/a.fit");
  EXPECT_EQ(PosixPaths().JoinPath("/data", "a.fit"), "/data/a.fit");
  EXPECT_EQ(PosixPaths().JoinPath("/data/", "a.fit"), "/data/a.fit");
}

// An absolute `wanted` sets `working` aside, as "/other/." does.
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
    EXPECT_EQ(PosixPaths().FolderPathOf(c.working, c.wanted), c.path)
        << c.working << " " << c.wanted;
  }
}

// The root is its own name. The bytes 0x90 0xAF are no UTF-8 and must come back unchanged.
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
    for (const FolderLink& link : PosixPaths().FolderChain(c.path)) {
      // FolderLink has no comparison of its own, so the links are copied into pairs that EXPECT_EQ
      // can compare.
      chain.emplace_back(link.name, link.path);
    }
    EXPECT_EQ(chain, c.chain);
  }
}

}  // namespace
}  // namespace quorbel::platform
