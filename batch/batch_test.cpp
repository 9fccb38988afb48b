#include "batch/batch.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "testing/fake_ui.h"
#include "testing/fits.h"
#include "testing/table.h"
#include "testing/temp_folder.h"

namespace quorbel {
namespace {

using testing::Card;
using testing::FakeUi;
using testing::ModifiedSeconds;
using testing::ReadBytes;
using testing::RestampedFits;
using testing::SetModifiedLocal;
using testing::TempFolder;
using testing::TypicalFits;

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

TEST(RunBatchTest, RestampsTheTypicalFile) {
  TempFolder folder;
  const std::string path = folder.Write("m51.fit", TypicalFits());
  SetModifiedLocal(path, 2011, 11, 20, 21, 40, 30);
  FakeUi ui;
  testing::InFolder in(folder.path());

  RunBatch({"m51.fit"}, "16", ui);

  EXPECT_EQ(ReadBytes(path), RestampedFits("2011/11/20", "21:40:14"));
  EXPECT_EQ(ui.events, (std::vector<std::string>{"confirm Executed ?", "busy",
                                                 "idle", "message Finish"}));
}

TEST(RunBatchTest, CancelDoesNothingAtAll) {
  TempFolder folder;
  const std::string path = folder.Write("m51.fit", TypicalFits());
  SetModifiedLocal(path, 2011, 11, 20, 21, 40, 30);
  const std::time_t before = ModifiedSeconds(path);
  FakeUi ui(false);

  RunBatch({path}, "16", ui);

  EXPECT_EQ(ReadBytes(path), TypicalFits());
  EXPECT_EQ(ModifiedSeconds(path), before);
  EXPECT_EQ(ui.events, std::vector<std::string>{"confirm Executed ?"});
}

TEST(RunBatchTest, EmptyListStillConfirmsAndFinishes) {
  FakeUi ui;
  RunBatch({}, "16", ui);
  EXPECT_EQ(ui.events, (std::vector<std::string>{"confirm Executed ?", "busy",
                                                 "idle", "message Finish"}));
}

TEST(RunBatchTest, PassesOverOtherNamesSilentlyAndKeepsTableOrder) {
  TempFolder folder;
  // Names that fail the filter are never opened, not even to be refused.
  const std::string skipped = folder.Write("a.Fit ", TypicalFits());
  const std::string outfit = folder.Write("outfit", TypicalFits());
  const std::string path = folder.Write("a.fts", TypicalFits());
  SetModifiedLocal(path, 2011, 11, 21, 0, 0, 5);
  FakeUi ui;

  RunBatch({skipped, outfit, "FITS", " ", path}, "16", ui);

  EXPECT_EQ(ReadBytes(skipped), TypicalFits());
  EXPECT_EQ(ReadBytes(outfit), TypicalFits());
  EXPECT_EQ(ReadBytes(path), RestampedFits("2011/11/20", "23:59:49"));
  EXPECT_EQ(ui.events.back(), "message Finish");
}

// The second name of a file would stamp it from the time the first pass
// just set: the date of today beside the time of the observation.
TEST(RunBatchTest, AFileReachedByTwoNamesIsRestampedOnce) {
  TempFolder folder;
  const std::string path = folder.Write("a.fit", TypicalFits());
  SetModifiedLocal(path, 2011, 11, 20, 21, 40, 30);
  ASSERT_EQ(::symlink("a.fit", folder.Path("l.fit").c_str()), 0);
  ASSERT_EQ(::link(path.c_str(), folder.Path("h.fit").c_str()), 0);
  ASSERT_EQ(::mkdir(folder.Path("sub").c_str(), 0755), 0);
  testing::InFolder in(folder.path());
  const std::time_t before = ModifiedSeconds(path);
  FakeUi ui;

  RunBatch({"a.fit", "l.fit", "h.fit", "sub/../a.fit", "a.fit"}, "16", ui);

  const std::string restamped = RestampedFits("2011/11/20", "21:40:14");
  EXPECT_EQ(ReadBytes(path), restamped);
  EXPECT_GT(ModifiedSeconds(path), before);  // as any write moves it
  const std::string again =
      ": the same file as a.fit, earlier in the list; a file is restamped "
      "once per run";
  EXPECT_EQ(ui.events.back(), "message Finish\nl.fit" + again + "\nh.fit" +
                                  again + "\nsub/../a.fit" + again + "\na.fit" +
                                  again);
}

// A second run would stamp from the time the first run's write left.
TEST(RunBatchTest, AlreadyRestampedFilesAreRefusedUntouched) {
  TempFolder folder;
  const std::string both = folder.Write("both.fit", TypicalFits());
  const std::string only_time =
      folder.Write("time.fit", Card("SIMPLE  =                    T") +
                                   Card("TIME-OBS= '01:02:03'") + Card("END"));
  // A UT card of another program's form is no sign of this tool.
  const std::string foreign = folder.Write(
      "foreign.fit", Card("UT      = '01:02:03'") +
                         Card("DATE-OBS= '2011-11-20'") + Card("END"));
  const std::vector<std::string> names = {both, only_time, foreign};
  for (const std::string& path : names) {
    SetModifiedLocal(path, 2011, 11, 20, 21, 40, 30);
  }
  FakeUi first;
  RunBatch(names, "16", first);
  ASSERT_EQ(first.events.back(), "message Finish");

  std::vector<std::string> after_first;
  std::vector<std::time_t> times;
  for (const std::string& path : names) {
    after_first.push_back(ReadBytes(path));
    SetModifiedLocal(path, 2012, 1, 1, 0, 0, 0);  // as a copy might leave it
    times.push_back(ModifiedSeconds(path));
  }
  FakeUi second;
  RunBatch(names, "16", second);
  const std::string refused =
      ": already restamped: its modification time has moved since, so a new "
      "stamp would be wrong";
  EXPECT_EQ(second.events.back(), "message Finish\n" + both + refused + "\n" +
                                      only_time + refused + "\n" + foreign +
                                      refused);
  for (std::size_t i = 0; i < names.size(); ++i) {
    EXPECT_EQ(ReadBytes(names[i]), after_first[i]) << names[i];
    EXPECT_EQ(ModifiedSeconds(names[i]), times[i]) << names[i];
  }
}

// As a write of the same bytes would: the time moves, no byte is written.
TEST(RunBatchTest, MovesTheTimeEvenWhenNoCardChanged) {
  TempFolder folder;
  const std::string bytes = Card("SIMPLE  =                    T") +
                            Card("UT      = '01:02:03'") + Card("END");
  const std::string path = folder.Write("plain.fit", bytes);
  SetModifiedLocal(path, 2011, 11, 20, 21, 40, 30);
  const std::time_t before = ModifiedSeconds(path);
  FakeUi ui;
  RunBatch({path}, "16", ui);
  EXPECT_EQ(ReadBytes(path), bytes);
  EXPECT_GT(ModifiedSeconds(path), before);  // the same bytes went back
  EXPECT_EQ(ui.events.back(), "message Finish");
}

TEST(RunBatchTest, ReportsEveryRefusedFileAndRestampsTheOthers) {
  TempFolder folder;
  const std::string first = folder.Write("first.fit", TypicalFits());
  const std::string last = folder.Write("last.fit", TypicalFits());
  SetModifiedLocal(first, 2011, 11, 20, 21, 40, 30);
  SetModifiedLocal(last, 2011, 11, 20, 21, 40, 30);
  ASSERT_EQ(::mkdir(folder.Path("folder.fit").c_str(), 0755), 0);
  // Opening a FIFO for reading would wait for a writer forever.
  ASSERT_EQ(::mkfifo(folder.Path("pipe.fit").c_str(), 0644), 0);
  const std::string no_end =
      folder.Write("noend.fit", std::string(std::size_t{501} * 80, 'A'));
  ASSERT_EQ(::symlink("/dev/null", folder.Path("device.fit").c_str()), 0);
  FakeUi ui;

  RunBatch({first, folder.Path("missing.fit"), folder.Path("folder.fit"),
            folder.Path("pipe.fit"), folder.Path("device.fit"), no_end, last},
           "16", ui);

  const std::string restamped = RestampedFits("2011/11/20", "21:40:14");
  EXPECT_EQ(ReadBytes(first), restamped);
  EXPECT_EQ(ReadBytes(last), restamped);
  EXPECT_EQ(ReadBytes(no_end), std::string(std::size_t{501} * 80, 'A'));
  EXPECT_EQ(ui.events.back(),
            "message Finish\n" + folder.Path("missing.fit") +
                ": No such file or directory\n" + folder.Path("folder.fit") +
                ": not a regular file (a folder)\n" + folder.Path("pipe.fit") +
                ": not a regular file (a FIFO)\n" + folder.Path("device.fit") +
                ": not a regular file (a device)\n" + no_end +
                ": no END card in the first 500 header records");
}

TEST(RunBatchTest, RefusesAStampOutsideTheYearsAndWritesNothing) {
  TempFolder folder;
  const std::string path = folder.Write("a.fit", TypicalFits());
  const std::time_t before = ModifiedSeconds(path);
  for (const std::string& text :
       {std::string(400, '9'), std::string("-1000000000000")}) {
    FakeUi ui;
    RunBatch({path}, text, ui);
    EXPECT_EQ(ui.events.back(),
              "message Finish\n" + path +
                  ": the stamp would fall outside the years 0000 to 9999; "
                  "nothing was written");
  }
  EXPECT_EQ(ReadBytes(path), TypicalFits());
  EXPECT_EQ(ModifiedSeconds(path), before);
}

// Written files wait for a flush of their volume in batches; a list longer
// than one batch is restamped whole, with a refused file among them.
TEST(RunBatchTest, RestampsAListLongerThanOneFlush) {
  TempFolder folder;
  std::vector<std::string> names;
  for (int i = 0; i < 450; ++i) {
    names.push_back(folder.Write(std::to_string(i) + ".fit", TypicalFits()));
    SetModifiedLocal(names.back(), 2011, 11, 20, 21, 40, 30);
  }
  names.insert(names.begin() + 300, folder.Path("gone.fit"));
  FakeUi ui;
  RunBatch(names, "16", ui);
  EXPECT_EQ(ui.events.back(), "message Finish\n" + folder.Path("gone.fit") +
                                  ": No such file or directory");
  const std::string restamped = RestampedFits("2011/11/20", "21:40:14");
  for (const std::string& name : names) {
    if (name != folder.Path("gone.fit")) {
      ASSERT_TRUE(ReadBytes(name) == restamped) << name;
    }
  }
}

// tmpfs holds 64-bit times, far past the year 9999: such a file is refused
// untouched, with no overflow on the way (the sanitizer build runs this).
TEST(RunBatchTest, RefusesAFileTimeBeyondTheYearsAStampCanHold) {
  char pattern[] = "/dev/shm/quorbel-test-XXXXXX";
  if (::mkdtemp(pattern) == nullptr) GTEST_SKIP() << "no /dev/shm here";
  const std::string path = std::string(pattern) + "/far.fit";
  {
    std::ofstream out(path, std::ios::binary);
    out << TypicalFits();
  }
  const struct timespec far[2] = {{67768036191676799, 0},
                                  {67768036191676799, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), far, 0), 0);
  FakeUi ui;
  RunBatch({path}, "16", ui);
  EXPECT_EQ(ui.events.back(),
            "message Finish\n" + path +
                ": the stamp would fall outside the years 0000 to 9999; "
                "nothing was written");
  EXPECT_EQ(ReadBytes(path), TypicalFits());
  EXPECT_EQ(ModifiedSeconds(path), 67768036191676799);
  std::filesystem::remove_all(pattern);
}

TEST(RunBatchTest, NamesTwentyRefusedFilesThenCountsTheRest) {
  TempFolder folder;
  std::vector<std::string> names;
  std::string expected = "message Finish";
  for (int i = 0; i < 23; ++i) {
    names.push_back(folder.Path("gone" + std::to_string(i) + ".fit"));
    if (i < 20) expected += "\n" + names.back() + ": No such file or directory";
  }
  expected += "\n... and 3 more files not restamped";
  FakeUi ui;
  RunBatch(names, "16", ui);
  EXPECT_EQ(ui.events.back(), expected);
}

TEST(RunBatchTest, RefusesAFileThisUserMayNotWrite) {
  TempFolder folder;
  const std::string path = folder.Write("ro.fit", TypicalFits());
  // Without a whole record there is nothing to write, so no refusal either.
  const std::string tiny = folder.Write("tiny.fit", "SIMPLE");
  ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
  ASSERT_EQ(::chmod(tiny.c_str(), 0444), 0);
  if (::geteuid() != 0) {
    FakeUi ui;
    RunBatch({path, tiny}, "16", ui);
    EXPECT_EQ(ui.events.back(),
              "message Finish\n" + path + ": Permission denied");
    EXPECT_EQ(ReadBytes(path), TypicalFits());
    return;
  }
  // Root may write any file, so run the batch as an unprivileged user in a
  // child process, where the permission bits hold again. That user may
  // write `shared` but, not owning it, may not set its time: a failed write
  // could not put the time back, so the file is refused before any write.
  const std::string shared = folder.Write("shared.fit", TypicalFits());
  ASSERT_EQ(::chmod(shared.c_str(), 0666), 0);
  const std::time_t shared_time = ModifiedSeconds(shared);
  ASSERT_EQ(::chmod(folder.path().c_str(), 0755), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(3);
    FakeUi ui;
    RunBatch({path, tiny, shared}, "16", ui);
    const bool refused =
        ui.events.back() ==
        "message Finish\n" + path + ": Permission denied\n" + shared +
            ": its modification time could not be set (Operation not "
            "permitted: only the file's owner may set its time), so it could "
            "not be put back should the write fail; nothing was changed";
    ::_exit(refused ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(ReadBytes(path), TypicalFits());
  EXPECT_EQ(ReadBytes(shared), TypicalFits());
  EXPECT_EQ(ModifiedSeconds(shared), shared_time);
}

// Many random headers and data: every file keeps its size, and the only bytes
// that change are whole DATE-OBS and TIME-OBS records up to the end card.
TEST(RestampFileTest, ChangesNothingButTheReplacedCards) {
  std::mt19937 random(20111120);
  const std::string kPool[] = {
      Card("DATE-OBS= '1999-01-01'"),
      Card("TIME-OBS= '01:02:03'"),
      Card("UT      = '01:02:03'"),
      Card("END"),
      Card("ENDTIME = 1"),
      Card("End"),
      Card("end"),
      Card("date-obs= 'x'"),
      Card("SIMPLE  =                    T"),
      Card("DATE-OB"),
  };
  TempFolder folder;
  const std::string path = folder.Path("r.fit");
  for (int round = 0; round < 300; ++round) {
    std::string bytes;
    const int cards = std::uniform_int_distribution<int>(0, 80)(random);
    for (int i = 0; i < cards; ++i) {
      if (random() % 4 == 0) {
        std::string noise(80, ' ');
        for (char& c : noise) c = static_cast<char>(random() % 256);
        bytes += noise;
      } else {
        bytes += kPool[random() % std::size(kPool)];
      }
    }
    const int tail = std::uniform_int_distribution<int>(0, 4000)(random);
    for (int i = 0; i < tail; ++i) bytes += static_cast<char>(random() % 256);
    folder.Write("r.fit", bytes);
    SetModifiedLocal(path, 2012, 3, 1, 0, 0, 5);

    ASSERT_TRUE(RestampFile(path, 16).ok()) << round;

    const std::string after = ReadBytes(path);
    ASSERT_EQ(after.size(), bytes.size());
    const std::string time_card = testing::UtCard("23:59:49");
    const std::string date_card = testing::DateObsCard("2012/02/29");
    bool ended = false;
    for (std::size_t at = 0; at < bytes.size(); at += 80) {
      const std::string before = bytes.substr(at, 80);
      const std::string now = after.substr(at, 80);
      if (!ended && before.size() == 80 &&
          before.compare(0, 8, "TIME-OBS") == 0) {
        EXPECT_EQ(now, time_card) << round << " at " << at;
      } else if (!ended && before.size() == 80 &&
                 before.compare(0, 8, "DATE-OBS") == 0) {
        EXPECT_EQ(now, date_card) << round << " at " << at;
      } else {
        EXPECT_EQ(now, before) << round << " at " << at;
      }
      if (before.compare(0, 3, "END") == 0 ||
          before.compare(0, 3, "End") == 0) {
        ended = true;
      }
    }
  }
}

}  // namespace
}  // namespace quorbel
