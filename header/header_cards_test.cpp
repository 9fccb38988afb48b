#include "header/header_cards.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "testing/cards.h"
#include "testing/temp_folder.h"

namespace quorbel {
namespace {

using testing::Card;
using testing::MakeCard;
using testing::ReadBytes;
using testing::TempFolder;
using testing::Text;

std::string Cards(int count, const std::string& prefix = "COMMENT ") {
  std::string bytes;
  for (int i = 0; i < count; ++i) bytes += Card(prefix + std::to_string(i));
  return bytes;
}

TEST(HeaderCardsTest, EndCardInSlot36LeavesTheDataUntouched) {
  TempFolder folder;
  const std::string data(5000, '\x7f');
  const std::string bytes = Cards(35) + Card("END") + data;
  const std::string path = folder.Write("a.fit", bytes);

  HeaderCards header;
  ASSERT_TRUE(ReadHeaderCards(path, header).ok());
  ASSERT_EQ(header.cards.size(), 36u);
  EXPECT_EQ(header.stop, 36u);
  EXPECT_EQ(Text(header.cards[35]), Card("END"));

  const std::vector<HeaderCard> previous = header.cards;
  header.cards[0] = MakeCard("DATE-OBS= 'changed'");
  ASSERT_TRUE(WriteHeaderCards(path, previous, header).ok());
  const std::string after = ReadBytes(path);
  ASSERT_EQ(after.size(), bytes.size());
  EXPECT_EQ(after.substr(0, 80), Card("DATE-OBS= 'changed'"));
  EXPECT_EQ(after.substr(80), bytes.substr(80));
}

TEST(HeaderCardsTest, TrailingPieceIsNeitherReadNorWritten) {
  TempFolder folder;
  const std::string bytes = Cards(3) + std::string(50, 'x');
  const std::string path = folder.Write("a.fit", bytes);

  HeaderCards header;
  ASSERT_TRUE(ReadHeaderCards(path, header).ok());
  EXPECT_EQ(header.cards.size(), 3u);
  EXPECT_EQ(header.stop, 4u);  // no end card: one past the last record
  const std::vector<HeaderCard> previous = header.cards;
  header.cards[2] = MakeCard("UT");
  ASSERT_TRUE(WriteHeaderCards(path, previous, header).ok());
  EXPECT_EQ(ReadBytes(path), Cards(2) + Card("UT") + std::string(50, 'x'));
}

TEST(HeaderCardsTest, HeaderEndsAtAnyCardBeginningWithEndOrEndInTitleCase) {
  const struct {
    const char* card;
    bool ends;
  } kCases[] = {
      {"END", true},     {"End", true},   {"ENDTIME = 3", true},
      {"Endless", true}, {"end", false},  {"eND", false},
      {"ENd", false},    {" END", false}, {"EN", false},
  };
  TempFolder folder;
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.card);
    const std::string path =
        folder.Write("a.fit", Cards(2) + Card(c.card) + Cards(4, "AFTER "));
    HeaderCards header;
    ASSERT_TRUE(ReadHeaderCards(path, header).ok());
    EXPECT_EQ(header.cards.size(), c.ends ? 3u : 7u);
    EXPECT_EQ(header.stop, c.ends ? 3u : 8u);
  }
}

TEST(HeaderCardsTest, EachFileGetsOnlyItsOwnCards) {
  TempFolder folder;
  const std::string longer = folder.Write("long.fit", Cards(40) + Card("END"));
  const std::string shorter =
      folder.Write("short.fit", Cards(2, "X") + Card("END"));
  HeaderCards header;
  ASSERT_TRUE(ReadHeaderCards(longer, header).ok());
  EXPECT_EQ(header.cards.size(), 41u);
  ASSERT_TRUE(ReadHeaderCards(shorter, header).ok());
  EXPECT_EQ(header.cards.size(), 3u);
  EXPECT_EQ(header.stop, 3u);
  ASSERT_TRUE(WriteHeaderCards(shorter, header.cards, header).ok());
  EXPECT_EQ(ReadBytes(shorter), Cards(2, "X") + Card("END"));
}

TEST(HeaderCardsTest, WithoutEndCard500RecordsAreReadAnd501Refused) {
  TempFolder folder;
  const std::string fits = folder.Write("500.fit", Cards(500));
  HeaderCards header;
  ASSERT_TRUE(ReadHeaderCards(fits, header).ok());
  EXPECT_EQ(header.cards.size(), 500u);
  EXPECT_EQ(header.stop, 501u);

  const std::string ends_at_500 =
      folder.Write("end500.fit", Cards(499) + Card("END") + Cards(10));
  ASSERT_TRUE(ReadHeaderCards(ends_at_500, header).ok());
  EXPECT_EQ(header.stop, 500u);

  const std::string too_long = folder.Write("501.fit", Cards(501));
  const Status refused = ReadHeaderCards(too_long, header);
  EXPECT_EQ(refused.reason(), "no END card in the first 500 header records");
  EXPECT_TRUE(header.cards.empty());
}

TEST(HeaderCardsTest, FileWithoutWholeRecordIsNeverWritten) {
  TempFolder folder;
  const std::string path = folder.Write("tiny.fit", "SIMPLE");
  ASSERT_EQ(::chmod(path.c_str(), 0444), 0);  // a write would fail
  HeaderCards header;
  ASSERT_TRUE(ReadHeaderCards(path, header).ok());
  EXPECT_TRUE(header.cards.empty());
  EXPECT_EQ(header.stop, 1u);
  EXPECT_TRUE(WriteHeaderCards(path, header.cards, header).ok());
  EXPECT_EQ(ReadBytes(path), "SIMPLE");
}

TEST(HeaderCardsTest, WriteRefusesAFileThatShrankSinceTheRead) {
  TempFolder folder;
  const std::string path = folder.Write("a.fit", Cards(3) + Card("END"));
  HeaderCards header;
  ASSERT_TRUE(ReadHeaderCards(path, header).ok());
  const std::vector<HeaderCard> previous = header.cards;
  header.cards[2] = MakeCard("DATE-OBS= 'changed'");
  folder.Write("a.fit", Cards(2));
  const Status refused = WriteHeaderCards(path, previous, header);
  EXPECT_EQ(refused.reason(),
            "the file shrank after its header was read; nothing was written");
  EXPECT_EQ(ReadBytes(path), Cards(2));
}

TEST(HeaderCardsTest, NoWriteCreatesAFile) {
  TempFolder folder;
  HeaderCards header;
  header.cards.push_back(MakeCard("END"));
  header.stop = 1;
  EXPECT_EQ(
      WriteHeaderCards(folder.Path("gone.fit"), header.cards, header).reason(),
      "No such file or directory");
  EXPECT_EQ(ReadBytes(folder.Path("gone.fit")), "");
}

// Another program (camera software finishing the file, say) may write the
// header between the read and the write: only records that change are
// written, and one that the other program changed too is not overwritten.
TEST(HeaderCardsTest, WritesOnlyChangedRecordsAndRespectsAnotherWriter) {
  TempFolder folder;
  const std::string bytes = Cards(4) + Card("END") + std::string(400, 'd');
  const std::string path = folder.Write("a.fit", bytes);

  HeaderCards header;
  ASSERT_TRUE(ReadHeaderCards(path, header).ok());
  std::vector<HeaderCard> previous = header.cards;
  header.cards[1] = MakeCard("DATE-OBS= 'mine'");
  // The other program rewrites card 4 meanwhile: its change stays.
  std::string theirs = bytes;
  theirs.replace(std::size_t{3} * 80, 80, Card("EXPTIME = 30"));
  folder.Write("a.fit", theirs);
  ASSERT_TRUE(WriteHeaderCards(path, previous, header).ok());
  std::string expected = theirs;
  expected.replace(80, 80, Card("DATE-OBS= 'mine'"));
  EXPECT_EQ(ReadBytes(path), expected);

  // This time it rewrites the very card to change: the file is refused.
  ASSERT_TRUE(ReadHeaderCards(path, header).ok());
  previous = header.cards;
  header.cards[2] = MakeCard("DATE-OBS= 'mine again'");
  std::string other = expected;
  other.replace(std::size_t{2} * 80, 80, Card("DATE-OBS= 'theirs'"));
  folder.Write("a.fit", other);
  EXPECT_EQ(WriteHeaderCards(path, previous, header).reason(),
            "another program changed its header since it was read; nothing "
            "was written");
  EXPECT_EQ(ReadBytes(path), other);
}

}  // namespace
}  // namespace quorbel
