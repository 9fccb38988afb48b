#include "header/subtraction.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "testing/table.h"

namespace quorbel {
namespace {

TEST(ParseLeadingNumberTest, ReadsTheNumberAtTheBeginning) {
  const testing::Case<const char*, double> kCases[] = {
      {"16", 16},
      {"", 0},
      {"abc", 0},
      {"  16", 16},
      {"\t\n16\n", 16},
      {"1 6", 16},
      {"- 1 6 . 5", -16.5},
      {"+16", 16},
      {"-30", -30},
      {"16.5", 16.5},
      {"16.5.3", 16.5},
      {".5", 0.5},
      {"5.", 5},
      {"16abc", 16},
      {"16,5", 16},
      {"1e3", 1},
      {"0x10", 0},
      {"&H10", 0},
      {"--5", 0},
      {"+-5", 0},
      {"-", 0},
      {".", 0},
      {"\r16", 0},  // only blanks, tabs and
                    // line feeds are passed
                    // over
      {"00016", 16},
  };
  testing::ExpectCases(ParseLeadingNumber, kCases);
}

// A text that starts with no number is read as 0 whatever it holds: the
// plan says so, so that a typing slip is seen before anything is written.
TEST(StartsWithNumberTest, TellsATextThatIsReadAs0ForWantOfANumber) {
  const testing::Case<const char*, bool> kCases[] = {
      {"16", true},    {"0", true},    {" - 1 6", true}, {".5", true},
      {"16abc", true}, {"", false},    {"abc", false},   {"-", false},
      {".", false},    {"+-5", false}, {"\r16", false},
  };
  testing::ExpectCases(StartsWithNumber, kCases);
}

TEST(ParseLeadingNumberTest, OverflowGivesAnInfinityAndUnderflowZero) {
  const std::string huge(400, '9');
  EXPECT_EQ(ParseLeadingNumber(huge), std::numeric_limits<double>::infinity());
  EXPECT_EQ(ParseLeadingNumber("-" + huge),
            -std::numeric_limits<double>::infinity());
  // Too small to tell from zero is zero.
  EXPECT_EQ(ParseLeadingNumber("0." + std::string(400, '0') + "1"), 0);
}

TEST(ParseLeadingNumberTest, LongTextsAreReadInOnePass) {
  // A quadratic scan would not finish over these.
  std::string blanks;
  blanks.resize(20'000'000, ' ');
  blanks += "5";
  EXPECT_EQ(ParseLeadingNumber(blanks), 5);
  std::string digits = "1" + std::string(2'000'000, ' ') + "." +
                       std::string(2'000'000, '0') + "x";
  EXPECT_EQ(ParseLeadingNumber(digits), 1);
}

}  // namespace
}  // namespace quorbel
