/*
 * Pins down where reading a header stops, when a missing end card is a refusal, and at which
 * columns a composed card is cut. The end-card cases run on each file system the test helpers
 * supply, the record limit on files written to a temporary folder. The layout cases need no file
 * and compare whole cards.
 */
#include "header/header_cards.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "testing/files_under_test.h"
#include "testing/fits.h"
#include "testing/header_files.h"
#include "testing/table.h"
#include "testing/temp_folder.h"
#include "testing/words.h"

namespace quorbel {
namespace {

using testing::Card;
using testing::Cards;
using testing::FilesUnderTest;
using testing::ReadHeader;
using testing::Record;
using testing::TempFolder;

// The header's tests that hold on any file system, run on each.
class HeaderCardsOnEveryFileSystemTest
    : public ::testing::TestWithParam<testing::FilesMaker> {};

TEST_P(HeaderCardsOnEveryFileSystemTest,
       HeaderEndsAtAnyCardBeginningWithEndOrEndInTitleCase) {
  // Only the first three columns decide, and only in two spellings, so "ENDTIME" ends a header
  // while "ENd" and " END" do not.
  const testing::Case<const char*, bool> kCases[] = {
      {"END", true},     {"End", true},   {"ENDTIME = 3", true},
      {"Endless", true}, {"end", false},  {"eND", false},
      {"ENd", false},    {" END", false}, {"EN", false},
  };
  const std::unique_ptr<FilesUnderTest> under = GetParam().make();
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.input);
    under->Put("a.fit", Cards(2) + Card(c.input) + Cards(4, "AFTER "), {});
    HeaderCards header;
    ASSERT_TRUE(
        ReadHeader(under->files(), under->folder(), "a.fit", header).ok());
    // An end card is kept as the third record and the four after it are dropped; otherwise all 2 +
    // 1 + 4 stay.
    EXPECT_EQ(header.cards.size(), c.expected ? 3u : 7u);
    EXPECT_EQ(header.ended, c.expected);
  }
}

INSTANTIATE_TEST_SUITE_P(FileSystems, HeaderCardsOnEveryFileSystemTest,
                         ::testing::ValuesIn(testing::EveryFileSystem()),
                         [](const auto& info) { return info.param.name; });

TEST(HeaderCardsTest, WithoutEndCard500RecordsAreReadAnd501Refused) {
  TempFolder folder;
  const std::string fits = folder.Write("500.fit", Cards(500));
  HeaderCards header;
  ASSERT_TRUE(ReadHeader(fits, header).ok());
  EXPECT_EQ(header.cards.size(), 500u);
  EXPECT_FALSE(header.ended);

  // This file holds 510 records, yet the end card in the last readable one is found before the
  // count can refuse it.
  const std::string ends_at_500 =
      folder.Write("end500.fit", Cards(499) + Card("END") + Cards(10));
  ASSERT_TRUE(ReadHeader(ends_at_500, header).ok());
  EXPECT_EQ(header.cards.size(), 500u);
  EXPECT_TRUE(header.ended);

  const std::string too_long = folder.Write("501.fit", Cards(501));
  const Status refused = ReadHeader(too_long, header);
  EXPECT_EQ(testing::MessageOf(refused),
            too_long +
                ": its header runs past the 500 records this tool reads, with "
                "no END card among them; nothing was changed");
  // `header` still held 500 cards from the read before, so a refusal must leave neither those nor
  // the ones just read.
  EXPECT_TRUE(header.cards.empty());
}

TEST(ComposeCardTest, LaysOutTheColumnsAndCutsWhatDoesNotFit) {
  // Counted from 0, the value has columns 10 to 30, so 21 characters; the comment text starts at
  // 33, which leaves 47.
  const struct {
    const char* what;
    std::string keyword, value, comment, card;
  } kCases[] = {
      {"all parts", "UT", "'21:40:14'", "TIME OF START",
       "UT      = '21:40:14'           / TIME OF START"},
      {"no comment, no mark", "EXPTIME", "16.0", "", "EXPTIME = 16.0"},
      {"keyword cut at 8 columns", "DATE-OBSERVED", "1", "", "DATE-OBS= 1"},
      {"value cut before the comment", "X", std::string(30, 'v'), "c",
       "X       = " + std::string(21, 'v') + "/ c"},
      {"comment cut at column 80", "X", "1", std::string(60, 'c'),
       "X       = 1" + std::string(20, ' ') + "/ " + std::string(47, 'c')},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(ComposeCard(c.keyword, c.value, c.comment), Record(c.card));
  }
}

}  // namespace
}  // namespace quorbel
