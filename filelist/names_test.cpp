/*
 * Pins down the rules for names with tables of edge cases, no disk needed. The two ending tests
 * share several names on purpose, since they disagree: "outfit" passes the first and fails the
 * second, "d.fits" the reverse.
 */
#include "filelist/names.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/table.h"

namespace quorbel {
namespace {

TEST(HasListedEndingTest, TakesTheFourEndingsCaseSensitively) {
  // "fts" passes with nothing before the ending, while "it" is one character short of having one.
  const testing::Case<const char*, bool> kCases[] = {
      {"a.fit", true},  {"b.FTS", true},   {"outfit", true}, {"fts", true},
      {"c.Fit", false}, {"d.fits", false}, {"x", false},     {"it", false},
      {"a.FiT", false}, {"a.fit ", false},
  };
  testing::ExpectCases(HasListedEnding, kCases);
}

TEST(IsProcessableNameTest, TakesTheNineEndingsOnNamesOfFiveOrMore) {
  // "FITS" and ".fit" are nothing but an ending and fail. "/d/.fit" passes because the whole
  // string is measured, folder part included.
  const testing::Case<const char*, bool> kCases[] = {
      {"a.FIT", true},     {"a.fit", true},   {"a.Fit", true},
      {"a.FTS", true},     {"a.fts", true},   {"a.Fts", true},
      {"aFITS", true},     {"a.fits", true},  {"imageFits", true},
      {"FITS", false},     {".fit", false},   {"a.fIT", false},
      {"a.FITs", false},   {"a.fit ", false}, {"outfit", false},
      {"a.fiT", false},    {"", false},       {"a.FtS", false},
      {"dir/a.fit", true}, {"/d/.fit", true},
  };
  testing::ExpectCases(IsProcessableName, kCases);
}

TEST(SortAsListedTest, FoldsLettersToUpperCaseAndTiesByBytes) {
  // "ab" comes before "A_1.FIT" because their second characters decide: 'B' (0x42) against '_'
  // (0x5F).
  std::vector<std::string> names = {"b.fit",   "B.fit", "a_2.fit",
                                    "A_1.FIT", "_.fit", "\xff.fit",
                                    "Z.fit",   "ab",    "a"};
  SortAsListed(names);
  // "_" (0x5F) comes after every letter, "B" (0x42) and "Z" (0x5A) too; a
  // shorter name before the longer ones it begins.
  EXPECT_EQ(names,
            (std::vector<std::string>{"a", "ab", "A_1.FIT", "a_2.fit", "B.fit",
                                      "b.fit", "Z.fit", "_.fit", "\xff.fit"}));
}

TEST(IsHiddenNameTest, TakesNamesThatStartWithADot) {
  // The empty name has no first character to look at and counts as not hidden.
  const testing::Case<const char*, bool> kCases[] = {
      {".h.fit", true}, {".", true},   {"a.fit", false},
      {"", false},      {"a.", false},
  };
  testing::ExpectCases(IsHiddenName, kCases);
}

}  // namespace
}  // namespace quorbel
