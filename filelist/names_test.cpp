#include "filelist/names.h"

#include <gtest/gtest.h>

#include "testing/table.h"

namespace quorbel {
namespace {

TEST(HasListedEndingTest, TakesTheFourEndingsCaseSensitively) {
  const testing::Case<const char*, bool> kCases[] = {
      {"a.fit", true},  {"b.FTS", true},   {"outfit", true}, {"fts", true},
      {"c.Fit", false}, {"d.fits", false}, {"x", false},     {"it", false},
      {"a.FiT", false}, {"a.fit ", false},
  };
  testing::ExpectCases(HasListedEnding, kCases);
}

TEST(IsProcessableNameTest, TakesTheNineEndingsOnNamesOfFiveOrMore) {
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

TEST(IsHiddenNameTest, TakesNamesThatStartWithADot) {
  const testing::Case<const char*, bool> kCases[] = {
      {".h.fit", true}, {".", true},   {"a.fit", false},
      {"", false},      {"a.", false},
  };
  testing::ExpectCases(IsHiddenName, kCases);
}

}  // namespace
}  // namespace quorbel
