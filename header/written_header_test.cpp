#include "header/written_header.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <iterator>
#include <map>
#include <string>

#include "testing/fault_file_system.h"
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
using testing::FaultyFileSystem;
using testing::FilesUnderTest;
using testing::Operation;
using testing::ReadBytes;
using testing::ReadHeader;
using testing::Record;
using testing::TempFolder;

// One file's whole write in the order a run makes it: open for update, the
// write under the old time, a flush, then the settling with what the flush
// reported. The flush is
// of the file alone, where a run flushes the file's whole volume (or, on a
// served volume, the file under its old time): the header's steps are the
// same either way. The file is reached through `files`.
Status Write(platform::FileSystem& files, const platform::Folder& folder,
             const std::string& name, const std::vector<HeaderCard>& old_cards,
             const std::vector<HeaderCard>& new_cards, std::size_t lead) {
  std::unique_ptr<platform::File> file;
  Status held = Status::Ok();
  if (Status opened = files.OpenForUpdate(folder, name, file, held);
      !opened.ok()) {
    return opened;
  }
  WrittenHeader written;
  if (Status wrote =
          WriteUnderOldTime(*file, old_cards, new_cards, lead, written);
      !wrote.ok()) {
    return wrote;
  }
  if (written.pending()) {
    if (Status settled = std::move(written).Settle(*file, file->Flush());
        !settled.ok()) {
      return settled;
    }
  }
  return file->Close();
}

Status Write(const std::string& path, const std::vector<HeaderCard>& old_cards,
             const std::vector<HeaderCard>& new_cards, std::size_t lead = 0,
             platform::FileSystem& files = testing::MachineFiles()) {
  return Write(files, testing::RootFolder(), path, old_cards, new_cards, lead);
}

TEST(WrittenHeaderTest, EndCardInSlot36LeavesTheDataUntouched) {
  TempFolder folder;
  const std::string data(5000, '\x7f');
  const std::string bytes = Cards(35) + Card("END") + data;
  const std::string path = folder.Write("a.fit", bytes);

  HeaderCards header;
  ASSERT_TRUE(ReadHeader(path, header).ok());
  ASSERT_EQ(header.cards.size(), 36u);
  EXPECT_TRUE(header.ended);
  EXPECT_EQ(header.cards[35], Record("END"));

  const std::vector<HeaderCard> previous = header.cards;
  header.cards[0] = Record("DATE-OBS= 'changed'");
  ASSERT_TRUE(Write(path, previous, header.cards).ok());
  const std::string after = ReadBytes(path);
  ASSERT_EQ(after.size(), bytes.size());
  EXPECT_EQ(after.substr(0, 80), Card("DATE-OBS= 'changed'"));
  EXPECT_EQ(after.substr(80), bytes.substr(80));
}

TEST(WrittenHeaderTest, TrailingPieceIsNeitherReadNorWritten) {
  TempFolder folder;
  const std::string bytes = Cards(3) + std::string(50, 'x');
  const std::string path = folder.Write("a.fit", bytes);

  HeaderCards header;
  ASSERT_TRUE(ReadHeader(path, header).ok());
  EXPECT_EQ(header.cards.size(), 3u);
  EXPECT_FALSE(header.ended);
  const std::vector<HeaderCard> previous = header.cards;
  header.cards[2] = Record("UT");
  ASSERT_TRUE(Write(path, previous, header.cards).ok());
  EXPECT_EQ(ReadBytes(path), Cards(2) + Card("UT") + std::string(50, 'x'));
}

TEST(WrittenHeaderTest, EachFileGetsOnlyItsOwnCards) {
  TempFolder folder;
  const std::string longer = folder.Write("long.fit", Cards(40) + Card("END"));
  const std::string shorter =
      folder.Write("short.fit", Cards(2, "X") + Card("END"));
  HeaderCards header;
  ASSERT_TRUE(ReadHeader(longer, header).ok());
  EXPECT_EQ(header.cards.size(), 41u);
  ASSERT_TRUE(ReadHeader(shorter, header).ok());
  EXPECT_EQ(header.cards.size(), 3u);
  EXPECT_TRUE(header.ended);
  ASSERT_TRUE(Write(shorter, header.cards, header.cards).ok());
  EXPECT_EQ(ReadBytes(shorter), Cards(2, "X") + Card("END"));
}

TEST(WrittenHeaderTest, FileWithoutWholeRecordIsNeverWritten) {
  TempFolder folder;
  const std::string path = folder.Write("tiny.fit", "SIMPLE");
  HeaderCards header;
  ASSERT_TRUE(ReadHeader(path, header).ok());
  EXPECT_TRUE(header.cards.empty());
  EXPECT_FALSE(header.ended);
  // Any write, or any setting of the time, fails the test, whoever runs it.
  std::size_t touched = 0;
  FaultyFileSystem watched([&](Operation op, const std::string&) {
    if (op == Operation::kWrite || op == Operation::kDirect ||
        op == Operation::kSetTime || op == Operation::kMoveTime) {
      ++touched;
    }
    return testing::Fault{};
  });
  const Status written = Write(path, header.cards, header.cards, 0, watched);
  EXPECT_TRUE(written.ok()) << testing::MessageOf(written);
  EXPECT_EQ(touched, 0u);
  EXPECT_EQ(ReadBytes(path), "SIMPLE");
}

TEST(WrittenHeaderTest, WriteRefusesAFileThatShrankSinceTheRead) {
  TempFolder folder;
  const std::string path = folder.Write("a.fit", Cards(3) + Card("END"));
  HeaderCards header;
  ASSERT_TRUE(ReadHeader(path, header).ok());
  const std::vector<HeaderCard> previous = header.cards;
  header.cards[2] = Record("DATE-OBS= 'changed'");
  folder.Write("a.fit", Cards(2));
  const Status refused = Write(path, previous, header.cards);
  EXPECT_EQ(testing::ReasonOf(refused),
            "the file shrank after its header was read; nothing was written");
  EXPECT_EQ(ReadBytes(path), Cards(2));
}

TEST(WrittenHeaderTest, NoWriteCreatesAFile) {
  TempFolder folder;
  HeaderCards header;
  header.cards.push_back(Record("END"));
  EXPECT_EQ(testing::ErrorOf(
                Write(folder.Path("gone.fit"), header.cards, header.cards))
                .first,
            SystemError::kNotFound);
  EXPECT_EQ(ReadBytes(folder.Path("gone.fit")), "");
}

// Another program (camera software finishing the file, say) may write the
// header between the read and the write: only records that change are
// written, and one that the other program changed too is not overwritten.
TEST(WrittenHeaderTest, WritesOnlyChangedRecordsAndRespectsAnotherWriter) {
  TempFolder folder;
  const std::string bytes = Cards(4) + Card("END") + std::string(400, 'd');
  const std::string path = folder.Write("a.fit", bytes);

  HeaderCards header;
  ASSERT_TRUE(ReadHeader(path, header).ok());
  std::vector<HeaderCard> previous = header.cards;
  header.cards[1] = Record("DATE-OBS= 'mine'");
  // The other program rewrites card 4 meanwhile: its change stays.
  std::string theirs = bytes;
  theirs.replace(std::size_t{3} * 80, 80, Card("EXPTIME = 30"));
  folder.Write("a.fit", theirs);
  ASSERT_TRUE(Write(path, previous, header.cards).ok());
  std::string expected = theirs;
  expected.replace(80, 80, Card("DATE-OBS= 'mine'"));
  EXPECT_EQ(ReadBytes(path), expected);

  // This time it rewrites the very card to change: the file is refused.
  ASSERT_TRUE(ReadHeader(path, header).ok());
  previous = header.cards;
  header.cards[2] = Record("DATE-OBS= 'mine again'");
  std::string other = expected;
  other.replace(std::size_t{2} * 80, 80, Card("DATE-OBS= 'theirs'"));
  folder.Write("a.fit", other);
  EXPECT_EQ(testing::ReasonOf(Write(path, previous, header.cards)),
            "another program changed its header since it was read; nothing "
            "was written");
  EXPECT_EQ(ReadBytes(path), other);
}

// The page of the cache the file `name` is in, as its file system reports
// it; 0 where it cannot be opened.
std::size_t CachePageOf(FilesUnderTest& under, const std::string& name) {
  std::unique_ptr<platform::File> file;
  if (!under.files().OpenForReading(under.folder(), name, file).ok()) return 0;
  return file->cache_page();
}

// The changed records of one page of the cache go in one write (with the
// records between them as they were); those of two pages in two writes,
// the page of the lead record first, so that a crash between them leaves
// that record new. With pages of 4 KiB (most machines), and of 16 KiB and
// 64 KiB (some arm64 kernels), in memory; and on the machine, with its own.
TEST(WrittenHeaderTest, WritesAPageInOneWriteAndTheLeadRecordFirst) {
  // For each page: a record that holds the page's last byte and the next
  // page's first (none of 500 records reaches past 64 KiB), and the writes
  // of a change of record 3 and that one.
  const struct {
    std::size_t page;
    std::size_t across;
    std::size_t writes;
  } kPages[] = {{4096, 51, 2}, {16384, 204, 2}, {65536, 498, 1}};
  const testing::FilesMaker kMakers[] = {
      {"machine", [] { return testing::FilesOnTheMachine(); }},
      {"4 KiB", [] { return testing::FilesInMemory(4096); }},
      {"16 KiB", [] { return testing::FilesInMemory(16384); }},
      {"64 KiB", [] { return testing::FilesInMemory(65536); }},
  };
  const std::string bytes = Cards(499) + Card("END");
  for (const testing::FilesMaker& maker : kMakers) {
    SCOPED_TRACE(maker.name);
    const std::unique_ptr<FilesUnderTest> under = maker.make();
    under->Put("a.fit", bytes, {});
    const std::size_t page = CachePageOf(*under, "a.fit");
    const auto* found =
        std::find_if(std::begin(kPages), std::end(kPages),
                     [&](const auto& row) { return row.page == page; });
    ASSERT_NE(found, std::end(kPages)) << "a page of " << page << " bytes";
    const struct {
      std::size_t b;  // the record changed beside record 3
      std::size_t lead;
      std::size_t writes;
    } kCases[] = {
        {8, 3, 1},                  // one page
        {found->across - 1, 3, 1},  // the page's last record
        {found->across, found->across, found->writes},  // the later first
        {found->across, 3, found->writes},              // the earlier first
    };
    for (const auto& c : kCases) {
      SCOPED_TRACE(std::to_string(c.b) + " lead " + std::to_string(c.lead));
      under->Put("a.fit", bytes, {});
      HeaderCards header;
      ASSERT_TRUE(
          ReadHeader(under->files(), under->folder(), "a.fit", header).ok());
      std::vector<HeaderCard> cards = header.cards;
      cards[3] = Record("DATE-OBS= 'a'");
      cards[c.b] = Record("DATE-OBS= 'b'");
      // The file as each write finds it.
      std::vector<std::string> before_write;
      FaultyFileSystem watched(
          [&](Operation op, const std::string&) {
            if (op == Operation::kWrite) {
              before_write.push_back(under->Bytes("a.fit"));
            }
            return testing::Fault{};
          },
          under->files());
      const Status written =
          Write(watched, under->folder(), "a.fit", header.cards, cards, c.lead);
      ASSERT_TRUE(written.ok()) << testing::MessageOf(written);
      ASSERT_EQ(before_write.size(), c.writes);
      if (c.writes == 2) {
        const std::size_t other = c.lead == 3 ? c.b : 3;
        EXPECT_EQ(before_write[1].substr(c.lead * 80, 80),
                  Card(c.lead == 3 ? "DATE-OBS= 'a'" : "DATE-OBS= 'b'"));
        EXPECT_EQ(before_write[1].substr(other * 80, 80),
                  bytes.substr(other * 80, 80));
      }
      EXPECT_EQ(under->Bytes("a.fit").substr(std::size_t{3} * 80, 80),
                Card("DATE-OBS= 'a'"));
      EXPECT_EQ(under->Bytes("a.fit").substr(c.b * 80, 80),
                Card("DATE-OBS= 'b'"));
    }
  }
}

// A time with nanoseconds, as a frame's, and a header of three cards.
const platform::FileTime kObservedTime{
    .seconds = std::chrono::sys_seconds{std::chrono::seconds{1321825214}},
    .nanoseconds = 5};
const std::string kThreeCards = Cards(3) + Card("END");

// Puts "a.fit" in `under` with `bytes` under `time`, reads its header into
// `header`, and gives the cards to write in `cards`: slot 1 a new DATE-OBS.
void PutAndRead(FilesUnderTest& under, const std::string& bytes,
                const platform::FileTime& time, HeaderCards& header,
                std::vector<HeaderCard>& cards) {
  under.Put("a.fit", bytes, time);
  ASSERT_TRUE(ReadHeader(under.files(), under.folder(), "a.fit", header).ok());
  cards = header.cards;
  cards[1] = Record("DATE-OBS= 'a'");
}

// A write that fails part-way, or a flush that fails, is rolled back: the
// old records go back with the old time set again at once, so that no flush
// takes the old header to the storage under the time the write moved (a
// state that would lose the frame's observation time, and that lasts a
// round trip on a served volume).
TEST(WrittenHeaderTest, TheRollbackFlushesTheOldRecordsUnderTheOldTime) {
  const platform::FileTime& observed = kObservedTime;
  const std::string& bytes = kThreeCards;
  const struct {
    const char* what;
    Operation fails;
    testing::Fault fault;
  } kCases[] = {
      {"a write cut short",
       Operation::kWrite,
       {.error = EIO, .bytes_done = 40}},
      {"a flush refused", Operation::kFlush, {.error = EIO}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    const std::unique_ptr<FilesUnderTest> under = testing::FilesInMemory();
    HeaderCards header;
    std::vector<HeaderCard> cards;
    ASSERT_NO_FATAL_FAILURE(PutAndRead(*under, bytes, observed, header, cards));
    // The file's time as each flush finds it, which that flush stores.
    std::vector<platform::FileTime> flushed;
    bool struck = false;
    FaultyFileSystem watched(
        [&](Operation op, const std::string&) {
          if (op == Operation::kFlush) flushed.push_back(under->Time("a.fit"));
          if (op != c.fails || struck) return testing::Fault{};
          struck = true;
          return c.fault;
        },
        under->files());
    const Status written =
        Write(watched, under->folder(), "a.fit", header.cards, cards, 1);
    EXPECT_FALSE(written.ok());
    ASSERT_FALSE(flushed.empty());
    for (const platform::FileTime& time : flushed)
      EXPECT_TRUE(time == observed);
    EXPECT_EQ(under->Bytes("a.fit"), bytes);
    EXPECT_TRUE(under->Time("a.fit") == observed);
  }
}

// On a share whose server makes one write durable with the time it moves
// (an NFS share's synchronous WRITE), a header whose changed records fit one
// goes in it: its time is neither set back after it nor moved again after
// the check, so the server commits it once. Records that do not fit go as on
// any share: under the old time set again, then moved to now.
TEST(WrittenHeaderTest, OnAShareOneDurableWriteCarriesTheHeaderAndItsTime) {
  const platform::FileTime& observed = kObservedTime;
  const std::string& bytes = kThreeCards;
  const struct {
    const char* what;
    std::size_t durable_write;  // bytes
    std::size_t times_set;      // the ask whether it may be, and the old time
    std::size_t times_moved;
  } kCases[] = {
      {"two records in one durable write", 160, 1, 0},
      {"more than one durable write holds", 80, 2, 1},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    const std::unique_ptr<FilesUnderTest> under =
        testing::FilesInMemory(4096, {.storage = platform::Storage::kServed,
                                      .durable_write = c.durable_write});
    HeaderCards header;
    std::vector<HeaderCard> cards;
    ASSERT_NO_FATAL_FAILURE(PutAndRead(*under, bytes, observed, header, cards));
    cards[2] = Record("UT      = 'b'");
    std::map<Operation, std::size_t> calls;
    FaultyFileSystem watched(
        [&](Operation op, const std::string&) {
          ++calls[op];
          return testing::Fault{};
        },
        under->files());
    const Status written =
        Write(watched, under->folder(), "a.fit", header.cards, cards, 1);
    ASSERT_TRUE(written.ok()) << testing::MessageOf(written);
    EXPECT_EQ(calls[Operation::kWrite], 1u);
    EXPECT_EQ(calls[Operation::kSetTime], c.times_set);
    EXPECT_EQ(calls[Operation::kMoveTime], c.times_moved);
    EXPECT_EQ(under->Bytes("a.fit").substr(80, 160),
              Card("DATE-OBS= 'a'") + Card("UT      = 'b'"));
    EXPECT_FALSE(under->Time("a.fit") == observed);
  }
}

// After a durable write the check holds the file to the time that write
// moved it to. An SMB share's write sets that time and tells it, and the
// check takes it with no look through the open file; NFS's write moves it
// on the server, and the check looks at it first. Either way, another
// program's write during the check, after its read back, is met: the file
// is named, not said restamped.
TEST(WrittenHeaderTest, TheCheckAfterADurableWriteHoldsTheFileToItsNewTime) {
  const platform::FileTime later{kObservedTime.seconds + std::chrono::hours{1},
                                 0};
  const struct {
    const char* what;
    bool smb;
    bool written_meanwhile;
    std::size_t looks;  // at the size and time, before the write and after
  } kCases[] = {
      {"SMB, the time told", true, false, 2},
      {"NFS, the time looked at", false, false, 3},
      {"SMB, written during the check", true, true, 2},
      {"NFS, written during the check", false, true, 3},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    const std::unique_ptr<FilesUnderTest> under =
        testing::FilesInMemory(4096, {.storage = platform::Storage::kServed,
                                      .smb = c.smb,
                                      .durable_write = 4096});
    HeaderCards header;
    std::vector<HeaderCard> cards;
    ASSERT_NO_FATAL_FAILURE(
        PutAndRead(*under, kThreeCards, kObservedTime, header, cards));
    std::size_t looks = 0;
    std::size_t reads_again = 0;
    FaultyFileSystem watched(
        [&](Operation op, const std::string&) {
          if (op == Operation::kSize) ++looks;
          // The second read again is the check's; the other program's
          // write comes after it, as the file is in place.
          if (op == Operation::kReadAgain && ++reads_again == 2 &&
              c.written_meanwhile) {
            under->Put("a.fit", under->Bytes("a.fit"), later);
          }
          return testing::Fault{};
        },
        under->files());
    const Status written =
        Write(watched, under->folder(), "a.fit", header.cards, cards, 1);
    EXPECT_EQ(looks, c.looks);
    if (c.written_meanwhile) {
      EXPECT_EQ(testing::MessageOf(written),
                "a.fit: another program wrote to the file during the run; "
                "its header holds the new stamp, but its modification time "
                "is that program's");
      EXPECT_TRUE(under->Time("a.fit") == later);
    } else {
      EXPECT_TRUE(written.ok()) << testing::MessageOf(written);
      EXPECT_FALSE(under->Time("a.fit") == kObservedTime);
    }
    EXPECT_EQ(under->Bytes("a.fit").substr(80, 80), Card("DATE-OBS= 'a'"));
  }
}

// Every card is 80 columns: what does not fit in its columns is cut off.

}  // namespace
}  // namespace quorbel
