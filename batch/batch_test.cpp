#include "batch/batch.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <fcntl.h>
#include <pwd.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "filelist/filelist.h"
#include "testing/fake_ui.h"
#include "testing/fault_file_system.h"
#include "testing/file_times.h"
#include "testing/files_under_test.h"
#include "testing/fits.h"
#include "testing/mounted_volume.h"
#include "testing/restamp_reference.h"
#include "testing/table.h"
#include "testing/temp_folder.h"
#include "testing/time_zone.h"
#include "testing/words.h"

namespace quorbel {
namespace {

using testing::Card;
using testing::FakeUi;
using testing::Foretold;
using testing::ModifiedSeconds;
using testing::ReadBytes;
using testing::RestampedFits;
using testing::SetModifiedLocal;
using testing::TempFolder;
using testing::TypicalFits;

// A run the window saw through each of its stages once, in order, that
// restamped `restamped` files and named none.
void ExpectCleanRun(const FakeUi& ui, std::size_t restamped) {
  EXPECT_EQ(ui.events,
            (std::vector<std::string>{"plan", "confirm", "restamp", "finish"}));
  EXPECT_EQ(ui.report.Restamped(), restamped);
  EXPECT_TRUE(ui.report.Refused().empty());
}

TEST(RunBatchTest, RestampsTheTypicalFile) {
  TempFolder folder;
  const std::string path = folder.Write("m51.fit", TypicalFits());
  SetModifiedLocal(path, 2011, 11, 20, 21, 40, 30);
  FakeUi ui;

  RunBatch(testing::MachineFiles(), folder.opened(), {"m51.fit"}, "16", ui);

  EXPECT_EQ(ReadBytes(path), RestampedFits("2011/11/20", "21:40:14"));
  ExpectCleanRun(ui, 1u);
}

// The run stamps in the time zone of the machine it is handed, whatever the
// process's TZ says, and the plan names that zone.
TEST(RunBatchTest, StampsInTheZoneOfTheMachineItIsHanded) {
  TempFolder folder;
  const std::string path = folder.Write("m51.fit", TypicalFits());
  // 12:40:30 UTC, 21:40:30 nine hours ahead.
  std::filesystem::last_write_time(
      path, std::chrono::file_clock::from_sys(
                std::chrono::sys_seconds{std::chrono::seconds{
                    testing::UtcSeconds(2011, 11, 20, 12, 40, 30)}}));
  const testing::FixedZoneSystem tokyo(std::chrono::hours{9}, "Asia/Tokyo");
  const testing::ScopedTimeZone elsewhere("America/New_York");
  FakeUi ui;
  ui.system = &tokyo;

  RunBatch(testing::MachineFiles(), folder.opened(), {"m51.fit"}, "16", ui);

  EXPECT_EQ(ui.plan.zone, "Asia/Tokyo");
  EXPECT_EQ(ReadBytes(path), RestampedFits("2011/11/20", "21:40:14"));
  ExpectCleanRun(ui, 1u);
}

// The list shows names by one rule and the run takes them by another: every
// name the list can show is restamped or named, none dropped in silence.
TEST(RunBatchTest, EveryNameTheListShowsIsRestampedOrNamed) {
  std::size_t restamped = 0;
  std::size_t named = 0;
  // A folder for each ending, as a volume of Windows' holds one file of a
  // name whatever its case.
  for (const char* ending : {"fit", "FIT", "fts", "FTS", "Fit"}) {
    SCOPED_TRACE(ending);
    TempFolder folder;
    std::vector<std::string> names;
    for (const char* stem : {"", "a", "m51", "m51.", "m51_", "天体."}) {
      names.push_back(std::string(stem) + ending);
      folder.Write(names.back(), TypicalFits());
      SetModifiedLocal(folder.Path(names.back()), 2011, 11, 20, 21, 40, 30);
    }
    std::string text;
    ASSERT_TRUE(
        RefreshFileList(testing::MachineFiles(), folder.path(), text).ok());
    FakeUi ui;
    RunBatch(testing::MachineFiles(), folder.opened(), CollectFileNames(text),
             "16", ui);

    const std::string report = "\n" + testing::Refused(ui) + "\n";
    for (const std::string& name : names) {
      const bool listed = text.find(name + "\r\n") != std::string::npos;
      if (ReadBytes(folder.Path(name)) ==
          RestampedFits("2011/11/20", "21:40:14")) {
        ++restamped;
        EXPECT_TRUE(listed) << name;
      } else if (report.find("\n" + name + ": ") != std::string::npos) {
        ++named;
        EXPECT_TRUE(listed) << name;
      } else {
        EXPECT_FALSE(listed) << name << " was listed, then dropped";
      }
    }
  }
  EXPECT_EQ(restamped, 8U);
  EXPECT_EQ(named, 16U);
}

// The file time is taken in whole seconds: a fraction of it, even of half a
// second or more, is dropped, not rounded up.
TEST(RunBatchTest, TakesTheFileTimeInWholeSeconds) {
  TempFolder folder;
  const std::string path = folder.Write("m51.fit", TypicalFits());
  for (const long nanoseconds : {500000000L, 999999999L}) {
    SCOPED_TRACE(nanoseconds);
    folder.Write("m51.fit", TypicalFits());
    SetModifiedLocal(path, 2011, 11, 20, 21, 40, 30);
    testing::SetModifiedTime(path, {ModifiedSeconds(path), nanoseconds});
    FakeUi ui;
    RunBatch(testing::MachineFiles(), folder.opened(), {path}, "16", ui);
    EXPECT_EQ(testing::Refused(ui), "");
    EXPECT_EQ(ReadBytes(path), RestampedFits("2011/11/20", "21:40:14"));
  }
}

// What a 32-bit build gets wrong unless it asks for the C library's 64-bit
// sizes and times: a frame past 4 GiB (its data unit left a hole here), and
// a time past January 2038, which must neither be refused nor wrap to 1901.
TEST(RunBatchTest, RestampsFramesPast4GiBAndTimesPast2038) {
  testing::ScopedTimeZone tokyo("Asia/Tokyo");
  if (!tokyo.machine_follows()) {
    GTEST_SKIP() << "Windows is set to another zone: run under Asia/Tokyo";
  }
  const struct {
    const char* name;
    std::int64_t size;
    int year;
    const char* date;
  } kCases[] = {
      {"large.fit", (std::int64_t{4} << 30) + 2 * kBlockSize, 2011,
       "2011/11/20"},
      {"late.fit", 2 * kBlockSize, 2040, "2040/11/20"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    TempFolder folder;
    const std::string path = folder.Write(c.name, TypicalFits());
    std::filesystem::resize_file(testing::FileSystemPath(path),
                                 static_cast<std::uintmax_t>(c.size));
    SetModifiedLocal(path, c.year, 11, 20, 21, 40, 30);
    FakeUi ui;
    RunBatch(testing::MachineFiles(), folder.opened(), {path}, "16", ui);
    EXPECT_EQ(testing::Refused(ui), "");
    // The size from the stream's end, not std::filesystem::file_size: on a
    // 32-bit Debian the C++ library asks the file's times with a 32-bit
    // time_t of its own, and a time past 2038 fails that ask.
    std::ifstream frame(testing::FileSystemPath(path), std::ios::binary);
    frame.seekg(0, std::ios::end);
    EXPECT_EQ(static_cast<std::int64_t>(frame.tellg()), c.size);
    frame.seekg(0);
    std::string header(2 * kBlockSize, '\0');
    frame.read(header.data(), static_cast<std::streamsize>(header.size()));
    EXPECT_EQ(header,
              RestampedFits(c.date, "21:40:14").substr(0, header.size()));
  }
}

#ifndef _WIN32  // xfs, mounted for the test
// xfs numbers the inodes of its later allocation groups past 2^32 (inode64,
// its default), and a new folder goes to the next group: a 32-bit build
// must list such a folder and restamp its frames as any other.
TEST(RunBatchTest, ListsAndRestampsFramesWhoseInodeNumbersPass2To32) {
  TempFolder folder;
  const testing::MountedVolume volume(folder,
                                      testing::MountedVolume::Kind::kLargeXfs);
  if (!volume.mounted()) GTEST_SKIP() << "needs root, mkfs.xfs and xfs";
  constexpr std::uint64_t kPast32Bits = std::uint64_t{1} << 32;
  std::string night;
  struct stat info {};
  for (int group = 0; group < 8 && night.empty(); ++group) {
    const std::string path = volume.Path("night" + std::to_string(group));
    ASSERT_EQ(::mkdir(path.c_str(), 0755), 0);
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    if (static_cast<std::uint64_t>(info.st_ino) >= kPast32Bits) night = path;
  }
  ASSERT_FALSE(night.empty()) << "no folder numbered past 2^32";
  const std::string path = night + "/m51.fit";
  std::ofstream(path, std::ios::binary) << TypicalFits();
  ASSERT_EQ(::stat(path.c_str(), &info), 0);
  EXPECT_GE(static_cast<std::uint64_t>(info.st_ino), kPast32Bits);
  SetModifiedLocal(path, 2011, 11, 20, 21, 40, 30);

  std::string listed;
  ASSERT_TRUE(RefreshFileList(testing::MachineFiles(), night, listed).ok());
  EXPECT_EQ(listed, "m51.fit\r\n");
  FakeUi ui;
  RunBatch(testing::MachineFiles(), folder.opened(), {path}, "16", ui);
  EXPECT_EQ(testing::Refused(ui), "");
  EXPECT_EQ(ReadBytes(path), RestampedFits("2011/11/20", "21:40:14"));
}
#endif

TEST(RunBatchTest, CancelDoesNothingAtAll) {
  TempFolder folder;
  const std::string path = folder.Write("m51.fit", TypicalFits());
  SetModifiedLocal(path, 2011, 11, 20, 21, 40, 30);
  const std::time_t before = ModifiedSeconds(path);
  FakeUi ui(false);

  RunBatch(testing::MachineFiles(), folder.opened(), {path}, "16", ui);

  EXPECT_EQ(ReadBytes(path), TypicalFits());
  EXPECT_EQ(ModifiedSeconds(path), before);
  // The plan read the file and wrote nothing; after Cancel nothing more.
  EXPECT_EQ(ui.events, (std::vector<std::string>{"plan", "confirm"}));
}

TEST(RunBatchTest, EmptyListStillConfirmsAndFinishes) {
  TempFolder folder;
  FakeUi ui;
  RunBatch(testing::MachineFiles(), folder.opened(), {}, "16", ui);
  ExpectCleanRun(ui, 0u);
}

// Every name the filter passes over is named with the endings a name needs,
// in list order, and never opened; blank lines name no file and are not
// named.
TEST(RunBatchTest, NamesEveryNamePassedOverButBlankLines) {
  TempFolder folder;
  const std::string blank_after = folder.Write("a.Fit ", TypicalFits());
  const std::string outfit = folder.Write("outfit", TypicalFits());
  const std::string path = folder.Write("a.fts", TypicalFits());
  SetModifiedLocal(path, 2011, 11, 21, 0, 0, 5);
  FakeUi ui;

  RunBatch(testing::MachineFiles(), folder.opened(),
           {"a.Fit ", "a.fts\t", "outfit", "m51fit", "FITS", " ", "\t ", "",
            "a.fts"},
           "16", ui);

  EXPECT_EQ(ReadBytes(blank_after), TypicalFits());
  EXPECT_EQ(ReadBytes(outfit), TypicalFits());
  EXPECT_EQ(ReadBytes(path), RestampedFits("2011/11/20", "23:59:49"));
  const std::string blank =
      ": the name ends in a blank or a tab after its FITS ending, so it was "
      "passed over; nothing was changed";
  const std::string other =
      ": passed over: a name must end in .fit, .Fit, .FIT, .fts, .Fts, .FTS, "
      "fits, Fits or FITS after at least one other character; nothing was "
      "changed";
  const std::string expected = "a.Fit " + blank + "\na.fts\t" + blank +
                               "\noutfit" + other + "\nm51fit" + other +
                               "\nFITS" + other;
  EXPECT_EQ(testing::Refused(ui), expected);
  EXPECT_EQ(testing::Lines(ui.plan.Refused()), expected);
}

// Only a header that can take the whole stamp is written: a stamp of half
// the cards, or one beside another program's UT card or a continued value,
// would record the observation wrongly, and the write would move the file's
// time, its only other record. Every other file keeps its bytes and its time
// to the nanosecond, and is named with what is missing or in the way.
// The run's tests that hold on any file system, run on each.
class RunBatchOnEveryFileSystemTest
    : public ::testing::TestWithParam<testing::FilesMaker> {};

TEST_P(RunBatchOnEveryFileSystemTest, RestampsWholeStampsOnlyAndNamesTheRest) {
  const std::string simple = Card("SIMPLE  =                    T");
  const std::string iso_date = Card("DATE-OBS= '2011-11-20T21:40:14.000'");
  const std::string time_obs = Card("TIME-OBS= '21:40:14'");
  const std::string end = Card("END");
  std::string primary = simple + Card("EXTEND  =                    T") + end;
  primary.resize(kBlockSize, ' ');
  const struct {
    const char* name;
    std::string bytes;
    std::string reason;
  } kCases[] = {
      {"zero.fit", std::string(kBlockSize, '\0'),
       "no DATE-OBS or TIME-OBS card in its 36 header records, which hold no "
       "end card (its header is all zero bytes: the file may not be written "
       "yet)"},
      {"lower.fit",
       simple + Card("date-obs= '2011-11-20'") + Card("time-obs= '21:40:14'") +
           end,
       "no DATE-OBS or TIME-OBS card before the end card at record 4 "
       "(keywords are read in capitals only, and this header holds "
       "date-obs)"},
      {"gzip.fit", std::string("\x1f\x8b\x08\x00", 4) + std::string(400, 'z'),
       "no DATE-OBS or TIME-OBS card in its 5 header records, which hold no "
       "end card (it is compressed with gzip, not a plain FITS file)"},
      {"fpack.fit",
       primary + Card("XTENSION= 'BINTABLE'") + iso_date + time_obs + end,
       "no DATE-OBS or TIME-OBS card before the end card at record 3"},
      {"endtime.fit",
       simple + Card("ENDTIME = '2011-11-20T21:40:30'") + iso_date + time_obs +
           end,
       "no DATE-OBS or TIME-OBS card before the end card at record 2 "
       "(ENDTIME)"},
      {"date.fit", simple + iso_date + end,
       "its DATE-OBS card (record 2) holds the date and the time together "
       "('2011-11-20T21:40:14.000'), and there is no TIME-OBS card before "
       "the end card at record 3: this tool writes the date and the time as "
       "two cards (DATE-OBS, and UT where TIME-OBS stood), so it leaves such "
       "a header alone"},
      {"dateonly.fit", simple + Card("DATE-OBS= '2011-11-20'") + end,
       "no TIME-OBS card before the end card at record 3, so the stamp's "
       "time of day would be lost"},
      {"underscores.fit",
       simple + Card("DATE_OBS= '2011-11-20'") + Card("TIME_OBS= '21:40:14'") +
           end,
       "no DATE-OBS or TIME-OBS card before the end card at record 4 (it "
       "holds DATE_OBS and TIME_OBS, with underscores, where this tool reads "
       "DATE-OBS and TIME-OBS, with hyphens)"},
      {"timeunderscore.fit",
       simple + Card("DATE-OBS= '2011-11-20'") + Card("TIME_OBS= '21:40:14'") +
           end,
       "no TIME-OBS card before the end card at record 4, so the stamp's "
       "time of day would be lost (it holds TIME_OBS, with an underscore, "
       "where this tool reads TIME-OBS, with a hyphen)"},
      {"long.fit", std::string(std::size_t{501} * kCardSize, ' '),
       "its header runs past the 500 records this tool reads, with no END "
       "card among them"},
      {"time.fit", simple + time_obs + end,
       "no DATE-OBS card before the end card at record 3, so the stamp's "
       "date would be lost"},
      {"ut.fit",
       simple + iso_date + time_obs + Card("UT      = '21:40:14'") + end,
       "it already holds a UT card of another program (record 4), which "
       "would stand beside the new one"},
      {"continued.fit",
       simple + Card("DATE-OBS= '2011-11-20&'") +
           Card("CONTINUE  'T21:40:14'") + time_obs + end,
       "its DATE-OBS card (record 2) is continued on a CONTINUE card, which "
       "would stay joined to the new value"},
      {"tiny.fit", "SIMPLE  =",
       "shorter than one 80-byte header record, so it holds no header"},
      {"notes.fit",
       "Observing notes, 2011-11-20: M51 through thin cloud from 21:40, "
       "the dome shut at 23:10. Flats taken at dawn; darks to redo, the "
       "camera at -10 C. Guiding lost twice (wind). Next night: M101.\n",
       "it does not begin as a FITS file does (no SIMPLE card), and holds no "
       "DATE-OBS or TIME-OBS card in its 2 header records, which hold no end "
       "card"},
  };
  const std::unique_ptr<testing::FilesUnderTest> under = GetParam().make();
  const platform::FileTime observed{
      std::chrono::sys_seconds{std::chrono::seconds{1321825230}},
      testing::kObserved.tv_nsec};
  std::vector<std::string> names;
  std::string expected;
  for (const auto& c : kCases) {
    names.push_back(c.name);
    under->Put(c.name, c.bytes, observed);
    if (!expected.empty()) expected += "\n";
    expected += std::string(c.name) + ": " + c.reason + "; nothing was changed";
  }
  // Beside them, a whole stamp restamps as ever: 21:40:30 in Japan.
  const platform::FileTime at_night{
      std::chrono::sys_seconds{
          std::chrono::seconds{testing::UtcSeconds(2011, 11, 20, 12, 40, 30)}},
      0};
  under->Put("m51.fit", TypicalFits(), at_night);
  names.push_back("m51.fit");
  // A header that holds both cards is read as any other, SIMPLE or not.
  std::string bare =
      Card("DATE-OBS= '1999-01-01'") + Card("TIME-OBS= '00:00:00'") + end;
  bare.resize(kBlockSize, ' ');
  under->Put("bare.fit", bare, at_night);
  names.push_back("bare.fit");
  FakeUi ui;
  ui.system = &under->system();

  RunBatch(under->files(), under->folder(), names, "16", ui);

  EXPECT_EQ(testing::Refused(ui), expected);
  // The plan foretold the same, and the one file it will restamp.
  EXPECT_EQ(testing::Lines(ui.plan.Refused()), expected);
  ASSERT_EQ(ui.plan.ToRestamp().size(), 2u);
  EXPECT_EQ(ui.plan.ToRestamp()[0].name, "m51.fit");
  EXPECT_EQ(ui.plan.ToRestamp()[1].name, "bare.fit");
  EXPECT_EQ(under->Bytes("m51.fit"), RestampedFits("2011/11/20", "21:40:14"));
  EXPECT_EQ(under->Bytes("bare.fit").substr(0, 2 * kCardSize),
            Card("DATE-OBS= '2011/11/20'         / DATE OF START (ASSUMES "
                 "PC CLOCK)") +
                Card("UT      = '21:40:14'           / TIME OF START "
                     "(ASSUMES PC CLOCK)"));
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(under->Bytes(c.name) == c.bytes);
    EXPECT_EQ(under->Time(c.name), observed);
  }
}

INSTANTIATE_TEST_SUITE_P(FileSystems, RunBatchOnEveryFileSystemTest,
                         ::testing::ValuesIn(testing::EveryFileSystem()),
                         [](const auto& info) { return info.param.name; });

// The second name of a file would stamp it from the time the first pass
// just set: the date of today beside the time of the observation.
TEST(RunBatchTest, AFileReachedByTwoNamesIsRestampedOnce) {
  TempFolder folder;
  const std::string path = folder.Write("a.fit", TypicalFits());
  SetModifiedLocal(path, 2011, 11, 20, 21, 40, 30);
#ifdef _WIN32
  // A symbolic link needs a right a user does not hold by default; the
  // second spelling is one the volume takes as the same name.
  const char* other_name = "A.FIT";
#else
  ASSERT_EQ(::symlink("a.fit", folder.Path("l.fit").c_str()), 0);
  const char* other_name = "l.fit";
#endif
  std::filesystem::create_hard_link(path, folder.Path("h.fit"));
  std::filesystem::create_directory(folder.Path("sub"));
  const std::time_t before = ModifiedSeconds(path);
  FakeUi ui;

  RunBatch(testing::MachineFiles(), folder.opened(),
           {"a.fit", other_name, "h.fit", "sub/../a.fit", "a.fit"}, "16", ui);

  const std::string restamped = RestampedFits("2011/11/20", "21:40:14");
  EXPECT_EQ(ReadBytes(path), restamped);
  EXPECT_GT(ModifiedSeconds(path), before);  // as any write moves it
  const std::string again =
      ": the same file as a.fit, earlier in the list; a file is restamped "
      "once per run";
  EXPECT_EQ(testing::Refused(ui), other_name + again + "\nh.fit" + again +
                                      "\nsub/../a.fit" + again + "\na.fit" +
                                      again);
}

// A later name of a file whose first name is refused was not restamped
// either: it says so, in the plan and in the report, rather than that the
// file was restamped once.
TEST(RunBatchTest, ALaterNameOfARefusedFileSaysNeitherWasRestamped) {
  TempFolder folder;
  const std::string path =
      folder.Write("a.fit", testing::Card("SIMPLE  =                    T") +
                                testing::Card("END"));
  SetModifiedLocal(path, 2011, 11, 20, 21, 40, 30);
  std::filesystem::create_hard_link(path, folder.Path("h.fit"));
  FakeUi ui;

  RunBatch(testing::MachineFiles(), folder.opened(), {"a.fit", "h.fit"}, "16",
           ui);

  const std::string expected =
      "a.fit: no DATE-OBS or TIME-OBS card before the end card at record 2; "
      "nothing was changed\n"
      "h.fit: the same file as a.fit, earlier in the list, which is not "
      "restamped either (its reason is given there); a file is tried once "
      "per run";
  EXPECT_EQ(testing::Lines(ui.plan.Refused()), expected);
  EXPECT_EQ(testing::Refused(ui), expected);
}

// The run names the files of the folder it was given, whatever becomes of
// the folder's name: renamed after the plan, with another folder made under
// its old name, it is still the folder the run restamps in, and the process's
// working folder plays no part.
TEST(RunBatchTest, RestampsInItsFolderWhenTheFolderIsRenamed) {
  TempFolder top;
  ASSERT_TRUE(std::filesystem::create_directory(top.Path("night")));
  SetModifiedLocal(top.Write("night/m51.fit", TypicalFits()), 2011, 11, 20, 21,
                   40, 30);
  std::unique_ptr<platform::Folder> night;
  ASSERT_TRUE(
      testing::MachineFiles().OpenFolder(top.Path("night"), night).ok());
  FakeUi ui;
  ui.before_run = [&] {
    std::filesystem::rename(top.Path("night"), top.Path("moved"));
    ASSERT_TRUE(std::filesystem::create_directory(top.Path("night")));
    top.Write("night/m51.fit", TypicalFits());
  };

  RunBatch(testing::MachineFiles(), *night, {"m51.fit"}, "16", ui);

  EXPECT_EQ(ui.plan.folder, top.Path("night"));
  EXPECT_EQ(testing::Refused(ui), "");
  EXPECT_EQ(ReadBytes(top.Path("moved/m51.fit")),
            RestampedFits("2011/11/20", "21:40:14"));
  EXPECT_EQ(ReadBytes(top.Path("night/m51.fit")), TypicalFits());
}

// A second run would stamp from the time the first run's write left.
TEST(RunBatchTest, AlreadyRestampedFilesAreRefusedUntouched) {
  TempFolder folder;
  const std::string both = folder.Write("both.fit", TypicalFits());
  // Every DATE-OBS card takes the stamp; one of this tool's is enough to
  // refuse the file.
  const std::string two_dates =
      folder.Write("two.fit", Card("SIMPLE  =                    T") +
                                  Card("DATE-OBS= '2011-11-20'") +
                                  Card("TIME-OBS= '01:02:03'") +
                                  Card("DATE-OBS= '2011-11-20'") + Card("END"));
  const std::vector<std::string> names = {both, two_dates};
  for (const std::string& path : names) {
    SetModifiedLocal(path, 2011, 11, 20, 21, 40, 30);
  }
  FakeUi first;
  RunBatch(testing::MachineFiles(), folder.opened(), names, "16", first);
  ASSERT_EQ(testing::Refused(first), "");

  std::vector<std::string> after_first;
  std::vector<std::time_t> times;
  for (const std::string& path : names) {
    after_first.push_back(ReadBytes(path));
    SetModifiedLocal(path, 2012, 1, 1, 0, 0, 0);  // as a copy might leave it
    times.push_back(ModifiedSeconds(path));
  }
  EXPECT_EQ(after_first[1], Card("SIMPLE  =                    T") +
                                testing::DateObsCard("2011/11/20") +
                                testing::UtCard("21:40:14") +
                                testing::DateObsCard("2011/11/20") +
                                Card("END"));
  FakeUi second;
  RunBatch(testing::MachineFiles(), folder.opened(), names, "16", second);
  const std::string refused =
      ": already restamped: its modification time has moved since, so a new "
      "stamp would be wrong";
  EXPECT_EQ(testing::Refused(second),
            both + refused + "\n" + two_dates + refused);
  for (std::size_t i = 0; i < names.size(); ++i) {
    EXPECT_EQ(ReadBytes(names[i]), after_first[i]) << names[i];
    EXPECT_EQ(ModifiedSeconds(names[i]), times[i]) << names[i];
  }
}

// A power cut between the writes of a restamp leaves one card new and the
// other old, under the old time: the next run finishes it and says so. One
// whose time has moved since is left alone.
TEST(RunBatchTest, FinishesARestampCutShortAndSaysSo) {
  TempFolder folder;
  std::string cut_short = TypicalFits();
  cut_short.replace(testing::kTimeObsRecord * kCardSize, kCardSize,
                    testing::UtCard("21:40:14"));
  const std::string path = folder.Write("cut.fit", cut_short);
  const std::string moved = folder.Write("moved.fit", cut_short);
  SetModifiedLocal(path, 2011, 11, 20, 21, 40, 30);
  SetModifiedLocal(moved, 2011, 11, 20, 23, 0, 0);
  const std::time_t moved_time = ModifiedSeconds(moved);
  FakeUi ui;

  RunBatch(testing::MachineFiles(), folder.opened(), {moved, path}, "16", ui);

  EXPECT_EQ(ReadBytes(path), RestampedFits("2011/11/20", "21:40:14"));
  EXPECT_EQ(ReadBytes(moved), cut_short);
  EXPECT_EQ(ModifiedSeconds(moved), moved_time);
  EXPECT_EQ(testing::Refused(ui),
            moved +
                ": a restamp of it was cut short, and its modification time "
                "(or the subtraction) no longer gives the stamp its header "
                "already holds (21:40:14), so it cannot be finished; nothing "
                "was changed");
  EXPECT_EQ(ui.report.Completed(), std::vector<std::string>{path});
  EXPECT_EQ(ui.report.Restamped(), 1u);
  ASSERT_EQ(ui.plan.ToRestamp().size(), 1u);
  EXPECT_TRUE(ui.plan.ToRestamp()[0].completing);
}

TEST(RunBatchTest, ReportsEveryRefusedFileAndRestampsTheOthers) {
  TempFolder folder;
  const std::string first = folder.Write("first.fit", TypicalFits());
  const std::string last = folder.Write("last.fit", TypicalFits());
  SetModifiedLocal(first, 2011, 11, 20, 21, 40, 30);
  SetModifiedLocal(last, 2011, 11, 20, 21, 40, 30);
  ASSERT_TRUE(std::filesystem::create_directory(folder.Path("folder.fit")));
  const std::string no_end =
      folder.Write("noend.fit", std::string(std::size_t{501} * 80, 'A'));
#ifdef _WIN32
  // Windows has no FIFOs; a device is reached by its name alone.
  const std::string pipe;
  const std::string device = folder.Path("nul.fit");
#else
  // Opening a FIFO for reading would wait for a writer forever.
  ASSERT_EQ(::mkfifo(folder.Path("pipe.fit").c_str(), 0644), 0);
  const std::string pipe =
      folder.Path("pipe.fit") + ": not a regular file (a FIFO)\n";
  ASSERT_EQ(::symlink("/dev/null", folder.Path("device.fit").c_str()), 0);
  const std::string device = folder.Path("device.fit");
#endif
  FakeUi ui;

  std::vector<std::string> names = {first, folder.Path("missing.fit"),
                                    folder.Path("folder.fit")};
  if (!pipe.empty()) names.push_back(folder.Path("pipe.fit"));
  names.insert(names.end(), {device, no_end, last});
  RunBatch(testing::MachineFiles(), folder.opened(), names, "16", ui);

  const std::string restamped = RestampedFits("2011/11/20", "21:40:14");
  EXPECT_EQ(ReadBytes(first), restamped);
  EXPECT_EQ(ReadBytes(last), restamped);
  EXPECT_EQ(ReadBytes(no_end), std::string(std::size_t{501} * 80, 'A'));
  EXPECT_EQ(testing::Refused(ui),
            folder.Path("missing.fit") + ": " + testing::NotFoundWords() +
                "\n" + folder.Path("folder.fit") +
                ": not a regular file (a folder)\n" + pipe + device +
                ": not a regular file (a device)\n" + no_end +
                ": its header runs past the 500 records this tool reads, with "
                "no END card among them; nothing was changed");
}

TEST(RunBatchTest, RefusesAStampOutsideTheYearsAndWritesNothing) {
  TempFolder folder;
  const std::string path = folder.Write("a.fit", TypicalFits());
  const std::time_t before = ModifiedSeconds(path);
  for (const std::string& text :
       {std::string(400, '9'), std::string("-1000000000000")}) {
    FakeUi ui;
    RunBatch(testing::MachineFiles(), folder.opened(), {path}, text, ui);
    EXPECT_EQ(testing::Refused(ui),
              path +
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
  RunBatch(testing::MachineFiles(), folder.opened(), names, "16", ui);
  EXPECT_EQ(testing::Refused(ui),
            folder.Path("gone.fit") + ": " + testing::NotFoundWords());
  EXPECT_EQ(ui.report.Restamped(), 450u);
  const std::string restamped = RestampedFits("2011/11/20", "21:40:14");
  for (const std::string& name : names) {
    if (name != folder.Path("gone.fit")) {
      ASSERT_TRUE(ReadBytes(name) == restamped) << name;
    }
  }
}

// A night's frames, however many, are restamped in one run of the list
// box's text.
TEST(RunBatchTest, RestampsAListOfAnyLengthInOneRun) {
  TempFolder folder;
  std::u16string list;
  for (int i = 0; i < 2500; ++i) {
    const std::string name = std::to_string(i) + ".fit";
    SetModifiedLocal(folder.Write(name, TypicalFits()), 2011, 11, 20, 21, 40,
                     30);
    list += ToListText(name) + u"\r\n";
  }
  FakeUi ui;
  ASSERT_TRUE(
      RestampList(testing::MachineFiles(), folder.opened(), list, "16", ui)
          .ok());
  EXPECT_EQ(ui.plan.ToRestamp().size(), 2500u);
  EXPECT_EQ(ui.report.Restamped(), 2500u);
  EXPECT_EQ(testing::Refused(ui), "");
  const std::string restamped = RestampedFits("2011/11/20", "21:40:14");
  for (int i = 0; i < 2500; ++i) {
    ASSERT_TRUE(ReadBytes(folder.Path(std::to_string(i) + ".fit")) == restamped)
        << i;
  }
}

// The plan reads each header and time as the run will, and writes nothing:
// after Cancel every file holds its bytes and its time to the nanosecond.
// It tells what each file's header holds now and the stamp it will get,
// the subtraction as it will be read, the folder and the time zone.
TEST(RunBatchTest, PlansWhatTheRunWillDoAndWritesNothing) {
  const testing::ScopedTimeZone zone("Asia/Tokyo");
  if (!zone.machine_follows()) {
    GTEST_SKIP() << "Windows is set to another zone: run under Asia/Tokyo";
  }
  TempFolder folder;
  const std::string a = folder.Write("a.fit", TypicalFits());
  const std::string date =
      folder.Write("date.fit", Card("SIMPLE  =                    T") +
                                   Card("DATE-OBS= '2023-01-05T21:40:14.123'") +
                                   Card("END"));
  for (const std::string& path : {a, date}) testing::SetObserved(path);
  const std::string before_a = ReadBytes(a);
  const std::string before_date = ReadBytes(date);
  FakeUi ui(false);

  ASSERT_TRUE(RestampList(testing::MachineFiles(), folder.opened(),
                          u"a.fit\r\ndate.fit\r\ngone.fit\r\nnotes.txt\r\n",
                          "abc", ui)
                  .ok());

  const Plan& plan = ui.plan;
  const std::vector<PlannedFile> restamp = plan.ToRestamp();
  ASSERT_EQ(restamp.size(), 1u);
  EXPECT_EQ(restamp[0].name, "a.fit");
  EXPECT_EQ(restamp[0].recorded.date, "1999-01-01");
  EXPECT_EQ(restamp[0].recorded.time, "01:02:03");
  EXPECT_EQ(MakeDateCard(restamp[0].stamp),
            testing::Record(testing::DateObsCard("2011/11/20")));
  EXPECT_EQ(MakeTimeCard(restamp[0].stamp),
            testing::Record(testing::UtCard("21:40:30")));
  EXPECT_FALSE(restamp[0].completing);
  EXPECT_EQ(testing::Lines(plan.Refused()),
            "date.fit: its DATE-OBS card (record 2) holds the date and the "
            "time together ('2023-01-05T21:40:14.123'), and there is no "
            "TIME-OBS card before the end card at record 3: this tool writes "
            "the date and the time as two cards (DATE-OBS, and UT where "
            "TIME-OBS stood), so it leaves such a header alone; nothing was "
            "changed\n"
            "gone.fit: " +
                testing::NotFoundWords() +
                "\n"
                "notes.txt: passed over: a name must end in .fit, .Fit, .FIT, "
                ".fts, .Fts, .FTS, fits, Fits or FITS after at least one other "
                "character; nothing was changed");
  EXPECT_EQ(plan.subtraction.text, "abc");
  EXPECT_EQ(plan.subtraction.seconds, 0);
  EXPECT_FALSE(plan.subtraction.number);
  EXPECT_EQ(plan.folder, folder.path());
  EXPECT_EQ(plan.zone, testing::kTokyoZoneName);
  EXPECT_EQ(plan.offsets,
            std::vector<std::chrono::seconds>{std::chrono::hours{9}});
  EXPECT_FALSE(ui.finished);
  for (const auto& [path, bytes] :
       {std::pair{a, before_a}, std::pair{date, before_date}}) {
    EXPECT_TRUE(ReadBytes(path) == bytes) << path;
    EXPECT_TRUE(testing::IsObserved(path)) << path;
  }
}

// A frame just copied from a card is not in the page cache; the plan reads
// its header and leaves it so, so that the run still writes it as a cold
// file, straight to the device.
TEST(RunBatchTest, ThePlanLeavesAColdFileCold) {
  TempFolder folder;
  const std::string path = folder.Write("cold.fit", TypicalFits(1 << 20));
  SetModifiedLocal(path, 2011, 11, 20, 21, 40, 30);
  if (!testing::WrittenDirectlyWhenCold(path)) {
    GTEST_SKIP() << "the temporary folder's volume writes no file directly";
  }
  std::size_t direct = 0;
  testing::FaultyFileSystem faulty(
      [&](testing::Operation op, const std::string&) {
        if (op == testing::Operation::kDirect) ++direct;
        return testing::Fault{};
      });
  FakeUi ui;
  RunBatch(faulty, folder.opened(), {path}, "16", ui);
  EXPECT_EQ(testing::Refused(ui), "");
  EXPECT_GT(direct, 0u);
  EXPECT_TRUE(ReadBytes(path) ==
              RestampedFits("2011/11/20", "21:40:14", std::size_t{1} << 20));
}

#ifndef _WIN32
// The open-file limits, tmpfs's far times and the owner's rights are Linux's
// own (Windows: the read-only attribute, in the Win32 file system's tests).
rlim_t HardOpenFileLimit() {
  struct rlimit limit {};
  ::getrlimit(RLIMIT_NOFILE, &limit);
  return limit.rlim_max;
}

// A run holds up to a thousand files open until their volume's flush. Run in
// a child process, as the limits it sets cannot be raised again.
TEST(RunBatchTest, RestampsEveryFileWhateverTheOpenFileLimit) {
  TempFolder folder;
  std::vector<std::string> names(300);
  for (std::size_t i = 0; i < names.size(); ++i) {
    names[i] = folder.Path(std::to_string(i) + ".fit");
  }
  const std::string restamped = RestampedFits("2011/11/20", "21:40:14");
  const auto run_within = [&](rlim_t soft, rlim_t hard, rlim_t raised) {
    struct rlimit limit {};
    ::getrlimit(RLIMIT_NOFILE, &limit);
    limit.rlim_cur = soft;
    if (hard != 0) limit.rlim_max = hard;
    if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) std::_Exit(2);
    FakeUi ui;
    RunBatch(testing::MachineFiles(), folder.opened(), names, "16", ui);
    if (!ui.finished || !ui.report.Refused().empty()) {
      std::fprintf(stderr, "%s\n", testing::Refused(ui).c_str());
      std::_Exit(1);
    }
    for (const std::string& name : names) {
      if (ReadBytes(name) != restamped) {
        std::fprintf(stderr, "%s not restamped\n", name.c_str());
        std::_Exit(1);
      }
    }
    ::getrlimit(RLIMIT_NOFILE, &limit);
    if (limit.rlim_cur != raised) {
      std::fprintf(stderr, "soft limit %s\n",
                   std::to_string(limit.rlim_cur).c_str());
      std::_Exit(1);
    }
    std::_Exit(0);
  };
  const struct {
    rlim_t soft;
    rlim_t hard;  // 0: left as it is
    rlim_t raised;
  } kLimits[] = {
      // A soft limit below a batch is raised for a batch of a thousand.
      {64, 0, std::min<rlim_t>(1128, HardOpenFileLimit())},
      // A hard limit below a batch makes smaller batches.
      {200, 200, 200},
  };
  for (const auto& limits : kLimits) {
    for (const std::string& name : names) {
      folder.Write(std::filesystem::path(name).filename().string(),
                   TypicalFits());
      SetModifiedLocal(name, 2011, 11, 20, 21, 40, 30);
    }
    EXPECT_EXIT(run_within(limits.soft, limits.hard, limits.raised),
                ::testing::ExitedWithCode(0), "")
        << "soft limit " << limits.soft;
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
  if (ModifiedSeconds(path) != 67768036191676799) {
    // A chroot's /dev/shm with no tmpfs mounted on it: a folder of the
    // disk below, whose file system keeps a nearer time in its place.
    std::filesystem::remove_all(pattern);
    GTEST_SKIP() << "/dev/shm here keeps no such time";
  }
  std::unique_ptr<platform::Folder> folder;
  ASSERT_TRUE(testing::MachineFiles().OpenFolder(pattern, folder).ok());
  FakeUi ui;
  RunBatch(testing::MachineFiles(), *folder, {"far.fit"}, "16", ui);
  EXPECT_EQ(testing::Refused(ui),
            "far.fit: the stamp would fall outside the years 0000 to 9999; "
            "nothing was written");
  EXPECT_EQ(ReadBytes(path), TypicalFits());
  EXPECT_EQ(ModifiedSeconds(path), 67768036191676799);
  std::filesystem::remove_all(pattern);
}

TEST(RunBatchTest, RefusesAFileThisUserMayNotWrite) {
  TempFolder folder;
  const std::string path = folder.Write("ro.fit", TypicalFits());
  ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
  if (::geteuid() != 0) {
    FakeUi ui;
    RunBatch(testing::MachineFiles(), folder.opened(), {path}, "16", ui);
    EXPECT_EQ(testing::Refused(ui),
              path +
                  ": it is yours, but its mode (-r--r--r--) does not let you "
                  "write it; nothing was changed: give yourself the right to "
                  "write it (chmod u+w) and restamp it");
    EXPECT_EQ(ReadBytes(path), TypicalFits());
    return;
  }
  // Root may write any file, so run the batch as an unprivileged user in a
  // child process, where the permission bits hold again. That user may
  // write `shared` but, not owning it, may not set its time: a failed write
  // could not put the time back, so the file is refused before any write.
  const std::string shared = folder.Write("shared.fit", TypicalFits());
  ASSERT_EQ(::chmod(shared.c_str(), 0666), 0);
  // The owner as the system names it: a machine without a name for root
  // (a test guest's) gives its number.
  struct passwd entry {};
  struct passwd* root = nullptr;
  std::vector<char> names(16384);
  const std::string owner =
      ::getpwuid_r(0, &entry, names.data(), names.size(), &root) == 0 &&
              root != nullptr
          ? root->pw_name
          : "0";
  const std::time_t shared_time = ModifiedSeconds(shared);
  ASSERT_EQ(::chmod(folder.path().c_str(), 0755), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(3);
    FakeUi ui;
    RunBatch(testing::MachineFiles(), folder.opened(), {path, shared}, "16",
             ui);
    const bool refused =
        testing::Refused(ui) ==
        path + ": it belongs to " + owner +
            ", and its mode (-r--r--r--) does not let you write it; nothing "
            "was changed: restamp it as " +
            owner + ", or have " + owner + " let you write it\n" + shared +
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

// Whether a file's time may be set is asked of its volume once for each
// owner of the run's files: the ask sets the file's time again (on a share,
// a round trip and a commit of the server's journal each), and a volume
// answers it by the file's owner. A file refused after the ask, with nothing
// written, shows whether it was asked: setting its time moved its change
// time. Needs root, to give files other owners.
TEST(RunBatchTest, AsksWhetherATimeMayBeSetOncePerOwner) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root, to give files owners";
  TempFolder folder;
  const struct {
    const char* name;
    uid_t owner;
  } kFiles[] = {{"a.fit", 4242}, {"b.fit", 4242}, {"c.fit", 4343}};
  std::map<std::string, struct timespec> changed;
  for (const auto& file : kFiles) {
    const std::string path = folder.Write(file.name, TypicalFits());
    SetModifiedLocal(path, 2011, 11, 20, 21, 40, 30);
    ASSERT_EQ(::chown(path.c_str(), file.owner, file.owner), 0);
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    changed[file.name] = info.st_ctim;
  }
  // Past the clock's tick, so that a change time set now differs.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  testing::FaultyFileSystem faulty;
  FakeUi ui;
  ui.before_run = [&] {
    // b.fit and c.fit fail their read just before the write.
    faulty.SetHook([&](testing::Operation op, const std::string& path) {
      return op == testing::Operation::kReadAgain && !path.ends_with("a.fit")
                 ? testing::Fault{.error = EIO}
                 : testing::Fault{};
    });
  };
  RunBatch(faulty, folder.opened(), {"a.fit", "b.fit", "c.fit"}, "16", ui);

  EXPECT_EQ(ReadBytes(folder.Path("a.fit")),
            RestampedFits("2011/11/20", "21:40:14"));
  const auto change_moved = [&](const char* name) {
    struct stat info {};
    EXPECT_EQ(::stat(folder.Path(name).c_str(), &info), 0);
    return info.st_ctim.tv_sec != changed[name].tv_sec ||
           info.st_ctim.tv_nsec != changed[name].tv_nsec;
  };
  EXPECT_FALSE(change_moved("b.fit")) << "asked again for a.fit's owner";
  EXPECT_TRUE(change_moved("c.fit")) << "not asked for another owner";
  for (const char* name : {"b.fit", "c.fit"}) {
    EXPECT_EQ(ReadBytes(folder.Path(name)), TypicalFits()) << name;
  }
}

#endif

// Many random headers and data, held to the reference: every file keeps its
// size; a header that can take the whole stamp changes only in its DATE-OBS
// and TIME-OBS records up to the end card; one that holds this very stamp
// beside cards it has yet to replace (a restamp cut short) is completed or
// refused; any other file keeps every byte and its time.
TEST(RestampFileTest, ChangesNothingButTheReplacedCards) {
  std::mt19937 random(20111120);
  const std::string time_card = testing::UtCard("23:59:49");
  const std::string date_card = testing::DateObsCard("2012/02/29");
  const std::string kEnds[] = {Card("END"), Card("ENDTIME = 1"), Card("End")};
  // Cards in the way of a whole stamp, in half of the rounds.
  const std::string kInTheWay[] = {Card("UT      = '01:02:03'"),
                                   Card("ut      = 'x'"), Card("CONTINUE  'x'"),
                                   time_card, date_card};
  const std::string kPool[] = {
      Card("DATE-OBS= '1999-01-01'"),
      Card("TIME-OBS= '01:02:03'"),
      Card("end"),
      Card("date-obs= 'x'"),
      Card("SIMPLE  =                    T"),
      Card("DATE-OB"),
  };
  TempFolder folder;
  const std::string path = folder.Path("r.fit");
  std::map<Foretold, int> seen;
  for (int round = 0; round < 300; ++round) {
    std::string bytes;
    const bool may_be_in_the_way = random() % 2 == 0;
    const int cards = std::uniform_int_distribution<int>(0, 80)(random);
    for (int i = 0; i < cards; ++i) {
      if (may_be_in_the_way && random() % 8 == 0) {
        bytes += kInTheWay[random() % std::size(kInTheWay)];
      } else if (random() % 4 == 0) {
        std::string noise(80, ' ');
        for (char& c : noise) c = static_cast<char>(random() % 256);
        bytes += noise;
      } else if (random() % 16 == 0) {
        bytes += kEnds[random() % std::size(kEnds)];
      } else {
        bytes += kPool[random() % std::size(kPool)];
      }
    }
    const int tail = std::uniform_int_distribution<int>(0, 4000)(random);
    for (int i = 0; i < tail; ++i) bytes += static_cast<char>(random() % 256);
    folder.Write("r.fit", bytes);
    SetModifiedLocal(path, 2012, 3, 1, 0, 0, 5);
    const std::time_t before = ModifiedSeconds(path);
    std::string foretold;
    const Foretold verdict =
        testing::Foretell(bytes, time_card, date_card, foretold);
    ++seen[verdict];

    const Status status = testing::RestampOne(path);
    const char* broke = testing::RestampBroke(
        bytes, ReadBytes(path), status.ok(), time_card, date_card);
    EXPECT_EQ(broke, nullptr)
        << round << ": " << broke << "; " << testing::MessageOf(status);
    EXPECT_EQ(ModifiedSeconds(path) == before, !status.ok()) << round;
  }
  // The rounds reach every verdict often enough to mean something.
  EXPECT_GT(seen[Foretold::kRestamped], 20);
  EXPECT_GT(seen[Foretold::kRefused], 20);
  EXPECT_GT(seen[Foretold::kCutShort], 5);
}

// 21:40:30 UT on 20 November 2011, 06:40:30 the next morning in Japan,
// where the machine in memory keeps its clock; restamped as
// RestampedFits("2011/11/21", "06:40:14").
const platform::FileTime kServedFrameTime{
    std::chrono::sys_seconds{std::chrono::seconds{1321825230}}, 0};

// A share in memory whose writes of `durable_write` bytes at most are
// durable on their own, holding typical frames of kServedFrameTime at
// `names`.
std::unique_ptr<testing::FilesUnderTest> ShareInMemory(
    std::size_t durable_write, const std::vector<std::string>& names) {
  std::unique_ptr<testing::FilesUnderTest> under = testing::FilesInMemory(
      4096,
      {.storage = platform::Storage::kServed, .durable_write = durable_write});
  for (const std::string& name : names) {
    under->Put(name, TypicalFits(), kServedFrameTime);
  }
  return under;
}

// A FAT card keeps the wall clock of the PC or camera that wrote a frame:
// its frames are stamped from that clock, 21:40:30 less 16 s, whatever the
// machine's zone (Japan's here), and the plan names the card and how it
// reads it. Read as UTC (a card Linux wrote), the same fields are an
// instant, stamped in the machine's zone. exFAT is read as the system's UTC
// unless its writer's clock is chosen. The written stamp is the planned
// one.
TEST(ZonelessVolumeTest, ACardsTimesAreReadAsItsKindsDefaultOrAsChosen) {
  // The fields 2024/07/10 21:40:30, as the system reports them (at offset
  // 0, udisks2's mount on a machine whose hardware clock keeps UTC).
  const platform::FileTime kWritten{
      std::chrono::sys_seconds{
          std::chrono::seconds{testing::UtcSeconds(2024, 7, 10, 21, 40, 30)}},
      0};
  using platform::VolumeClock;
  const struct {
    const char* what;
    VolumeClock clock;
    std::optional<TimeReading> chosen;
    TimeReading reading;
    const char* date;
    const char* time;
  } kCases[] = {
      {"FAT, by default", VolumeClock::kWallClock, std::nullopt,
       TimeReading::kWritersClock, "2024/07/10", "21:40:14"},
      {"FAT read as UTC", VolumeClock::kWallClock, TimeReading::kUtc,
       TimeReading::kUtc, "2024/07/11", "06:40:14"},
      {"exFAT, by default", VolumeClock::kExfat, std::nullopt,
       TimeReading::kUtc, "2024/07/11", "06:40:14"},
      {"exFAT read as its writer's clock", VolumeClock::kExfat,
       TimeReading::kWritersClock, TimeReading::kWritersClock, "2024/07/10",
       "21:40:14"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    const std::unique_ptr<testing::FilesUnderTest> under =
        testing::FilesInMemory(4096, {.clock = c.clock,
                                      .volume_name = "/media/obs/CARD",
                                      .file_system_name = "FAT"});
    under->Put("m51.fit", TypicalFits(), kWritten);
    under->Put("m52.fit", TypicalFits(), kWritten);
    FakeUi ui;
    ui.system = &under->system();
    ui.card_reading = c.chosen;

    RunBatch(under->files(), under->folder(), {"m51.fit", "m52.fit"}, "16", ui);

    ASSERT_EQ(ui.plan.zoneless.size(), 1u);
    const ZonelessVolume& card = ui.plan.zoneless[0];
    EXPECT_EQ(card.name, "/media/obs/CARD");
    EXPECT_EQ(card.file_system, "FAT");
    EXPECT_EQ(card.clock, c.clock);
    EXPECT_EQ(card.reading, c.reading);
    EXPECT_EQ(card.example, "m51.fit");
    EXPECT_EQ(MakeTimeCard(card.example_stamp),
              testing::Record(testing::UtCard(c.time)));
    EXPECT_EQ(ui.plan.card_reading, c.chosen);
    // The machine's zone's offset, at the stamps where they are instants
    // and now where none is.
    EXPECT_EQ(ui.plan.offsets,
              std::vector<std::chrono::seconds>{testing::kJapanOffset});
    EXPECT_EQ(testing::Refused(ui), "");
    EXPECT_TRUE(under->Bytes("m51.fit") == RestampedFits(c.date, c.time));
  }
}

// On a share whose server makes one write durable with the time it moves,
// that write is the frame's whole commit: no flush follows it, neither
// after the write nor after the check. On a share without one, each frame
// is flushed after its write and again after its time's move.
TEST(ServedVolumeTest, ADurableWriteIsFollowedByNoFlush) {
  const struct {
    const char* what;
    std::size_t durable_write;  // bytes
    std::size_t flushes;        // of the three frames
  } kCases[] = {
      {"one durable write a frame", 4096, 0},
      {"no durable write", 0, 6},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    const std::vector<std::string> names = {"a.fit", "b.fit", "c.fit"};
    const std::unique_ptr<testing::FilesUnderTest> under =
        ShareInMemory(c.durable_write, names);
    std::size_t flushes = 0;
    testing::FaultyFileSystem watched(
        [&](testing::Operation op, const std::string&) {
          if (op == testing::Operation::kFlush ||
              op == testing::Operation::kFlushVolume) {
            ++flushes;
          }
          return testing::Fault{};
        },
        under->files());
    FakeUi ui;
    ui.system = &under->system();

    RunBatch(watched, under->folder(), names, "16", ui);

    EXPECT_EQ(testing::Refused(ui), "");
    EXPECT_EQ(flushes, c.flushes);
    for (const std::string& name : names) {
      EXPECT_TRUE(under->Bytes(name) == RestampedFits("2011/11/21", "06:40:14"))
          << name;
      EXPECT_FALSE(under->Time(name) == kServedFrameTime) << name;
    }
  }
}

// A check that fails after a durable write finds the file with its new
// header under the time that write moved it to, and says so, where after a
// write under the old time it says the old time stayed.
TEST(ServedVolumeTest, ACheckThatFailsSaysWhichTimeTheFileWasLeftWith) {
  const struct {
    const char* what;
    std::size_t durable_write;  // bytes
    const char* said;
    bool time_moved;
  } kCases[] = {
      {"after a durable write", 4096,
       "a.fit: its new header was written with a new modification time but "
       "could not be checked (",
       true},
      {"under the old time", 0, "a.fit: its new header could not be checked (",
       false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    const std::unique_ptr<testing::FilesUnderTest> under =
        ShareInMemory(c.durable_write, {"a.fit"});
    int reads_again = 0;
    // The second read again is the check's.
    testing::FaultyFileSystem faulty(
        [&](testing::Operation op, const std::string&) {
          return op == testing::Operation::kReadAgain && ++reads_again == 2
                     ? testing::Fault{.error = EIO}
                     : testing::Fault{};
        },
        under->files());
    FakeUi ui;
    ui.system = &under->system();

    RunBatch(faulty, under->folder(), {"a.fit"}, "16", ui);

    EXPECT_EQ(testing::Refused(ui).rfind(c.said, 0), 0u)
        << testing::Refused(ui);
    EXPECT_TRUE(under->Bytes("a.fit") ==
                RestampedFits("2011/11/21", "06:40:14"));
    EXPECT_EQ(under->Time("a.fit") == kServedFrameTime, !c.time_moved);
  }
}

// On a share the next frames are opened and read ahead of the one being
// written. Another program that writes a frame once it was opened ahead is
// met when that frame's turn comes: its time is not the one the stamp was
// made from, and the frame is left as that program left it.
TEST(ServedVolumeTest, AFrameWrittenAfterItWasOpenedAheadIsLeftAsWritten) {
  const std::vector<std::string> names = {"a.fit", "b.fit", "c.fit"};
  const std::unique_ptr<testing::FilesUnderTest> under =
      ShareInMemory(4096, names);
  const platform::FileTime later{
      kServedFrameTime.seconds + std::chrono::seconds{60}, 0};
  const std::string other = TypicalFits() + "more";
  int reads = 0;
  testing::FaultyFileSystem faulty(
      [&](testing::Operation op, const std::string& name) {
        // b.fit's header is read by the plan, then by the run just after it
        // opened it.
        if (op == testing::Operation::kRead && name == "b.fit" &&
            ++reads == 2) {
          under->Put("b.fit", other, later);
        }
        return testing::Fault{};
      },
      under->files());
  FakeUi ui;
  ui.system = &under->system();

  RunBatch(faulty, under->folder(), names, "16", ui);

  EXPECT_EQ(testing::Refused(ui),
            "b.fit: its modification time changed during the run, after the "
            "stamp was made from it; nothing was changed");
  EXPECT_TRUE(under->Bytes("b.fit") == other);
  EXPECT_EQ(under->Time("b.fit"), later);
  for (const char* name : {"a.fit", "c.fit"}) {
    EXPECT_TRUE(under->Bytes(name) == RestampedFits("2011/11/21", "06:40:14"))
        << name;
  }
}

// On a share each frame a durable write restamped is checked behind the
// run: its looks at its time and its read back, each a round trip to the
// server, go on beside the next frame's look at its own time and the read
// again of its records; that frame's write waits until the check is done.
// Here the first frame's check waits for the second frame's read again,
// which a run that checked each frame before the next would never reach.
TEST(ServedVolumeTest, AFramesCheckGoesOnBesideTheNextReadsNotTheNextWrite) {
  const std::vector<std::string> names = {"a.fit", "b.fit"};
  const std::unique_ptr<testing::FilesUnderTest> under =
      ShareInMemory(4096, names);
  std::mutex mutex;
  std::condition_variable read_again;
  bool second_read_again = false;
  bool check_waited_for_it = false;
  int reads_again = 0;
  int first_looks = 0;
  int first_looks_at_second_write = 0;
  testing::FaultyFileSystem faulty(
      [&](testing::Operation op, const std::string& name) {
        // A look at a frame's size and time: before its write, then twice in
        // its check (at the time its write moved it to, and by its name).
        if (op == testing::Operation::kSize && name == "a.fit") ++first_looks;
        if (op == testing::Operation::kReadAgain && name == "b.fit") {
          const std::lock_guard lock(mutex);
          second_read_again = true;
          read_again.notify_all();
        }
        if (op == testing::Operation::kWrite && name == "b.fit") {
          first_looks_at_second_write = first_looks;
        }
        // The first read again is the one before the write, the second the
        // check's.
        if (op == testing::Operation::kReadAgain && name == "a.fit" &&
            ++reads_again == 2) {
          return testing::Fault{.first = [&] {
            std::unique_lock lock(mutex);
            check_waited_for_it =
                read_again.wait_for(lock, std::chrono::seconds{30},
                                    [&] { return second_read_again; });
          }};
        }
        return testing::Fault{};
      },
      under->files());
  FakeUi ui;
  ui.system = &under->system();

  RunBatch(faulty, under->folder(), names, "16", ui);

  EXPECT_TRUE(check_waited_for_it);
  EXPECT_EQ(first_looks_at_second_write, 3);
  EXPECT_EQ(testing::Refused(ui), "");
  for (const std::string& name : names) {
    EXPECT_TRUE(under->Bytes(name) == RestampedFits("2011/11/21", "06:40:14"))
        << name;
    EXPECT_FALSE(under->Time(name) == kServedFrameTime) << name;
  }
}

#ifndef _WIN32  // volumes mounted for the test
// What the ext4 image `image` holds at `path`, read from the image file
// itself by debugfs, past the FUSE daemon that has it mounted: the bytes of
// the file and its modification time in seconds.
struct OnImage {
  std::string bytes;
  long long modified = -1;
};
OnImage ReadOnImage(const std::string& image, const std::string& path) {
  const auto output = [&](const std::string& request) {
    const std::string command =
        "debugfs -R '" + request + " " + path + "' '" + image + "' 2>/dev/null";
    std::string text;
    if (std::FILE* pipe = ::popen(command.c_str(), "r")) {
      char buffer[4096];
      std::size_t got = 0;
      while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
        text.append(buffer, got);
      }
      ::pclose(pipe);
    }
    return text;
  };
  OnImage on_image{output("cat"), -1};
  const std::string stat = output("stat");
  const std::size_t at = stat.find("mtime: 0x");
  if (at != std::string::npos) {
    on_image.modified = std::stoll(stat.substr(at + 9, 8), nullptr, 16);
  }
  return on_image;
}

// A volume kept by a FUSE daemon without a block device (fuse2fs on an
// image file, as sshfs keeps a share) hears nothing of a flush of the
// volume: the run flushes each file itself, so that at "Finish", with the
// volume still mounted, the image holds every new header and every new time.
TEST(ServedVolumeTest, EveryStampIsOnTheImageAtFinish) {
  TempFolder folder;
  testing::MountedVolume volume(folder,
                                testing::MountedVolume::Kind::kExt4ThroughFuse);
  if (!volume.mounted()) GTEST_SKIP() << "cannot mount an image by fuse2fs";
  std::vector<std::string> names;
  for (int i = 0; i < 5; ++i) {
    names.push_back(volume.Path(std::to_string(i) + ".fit"));
    std::ofstream(names.back(), std::ios::binary) << TypicalFits();
    SetModifiedLocal(names.back(), 2011, 11, 20, 21, 40, 30);
  }
  const std::time_t observed = ModifiedSeconds(names.front());
  FakeUi ui;

  RunBatch(testing::MachineFiles(), folder.opened(), names, "16", ui);

  ASSERT_EQ(testing::Refused(ui), "");
  const std::string restamped = RestampedFits("2011/11/20", "21:40:14");
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(names[i]);
    const OnImage on_image =
        ReadOnImage(volume.image(), "/" + std::to_string(i) + ".fit");
    EXPECT_TRUE(on_image.bytes == restamped);
    EXPECT_GT(on_image.modified, observed);
    EXPECT_EQ(on_image.modified, ModifiedSeconds(names[i]));
  }
}

// On a served volume the changed records of a header that spans two pages
// go in one write, so that the server has the whole new header before it
// commits the time that write moved; and each file is settled (flushed,
// checked, its time moved and flushed) before the next file is opened (a
// list whose folder is on this machine opens each name in its turn), so
// that what is said of it never waits on the next file.
TEST(ServedVolumeTest, EachFileGoesInOneWriteAndIsSettledBeforeTheNext) {
  const testing::ScopedTimeZone zone("Asia/Tokyo");
  TempFolder folder;
  testing::MountedVolume volume(folder,
                                testing::MountedVolume::Kind::kExt4ThroughFuse);
  if (!volume.mounted()) GTEST_SKIP() << "cannot mount an image by fuse2fs";
  const std::string first = volume.Path("first.fit");
  const std::string second = volume.Path("second.fit");
  for (const std::string& path : {first, second}) {
    std::ofstream(path, std::ios::binary) << testing::TwoPageFrame();
    SetModifiedLocal(path, 2011, 11, 20, 21, 40, 30);
  }
  const std::time_t observed = ModifiedSeconds(first);
  std::map<std::string, int> writes;
  bool first_settled_before_second = false;
  testing::FaultyFileSystem faulty;
  FakeUi ui;
  ui.before_run = [&] {
    faulty.SetHook([&](testing::Operation op, const std::string& path) {
      if (op == testing::Operation::kWrite) ++writes[path];
      if (op == testing::Operation::kOpen && path == second) {
        first_settled_before_second =
            ReadBytes(first) ==
                testing::TwoPageRestamped("2011/11/20", "21:40:14") &&
            ModifiedSeconds(first) != observed;
      }
      return testing::Fault{};
    });
  };

  RunBatch(faulty, folder.opened(), {first, second}, "16", ui);

  EXPECT_EQ(testing::Refused(ui), "");
  EXPECT_EQ(writes[first], 1);
  EXPECT_EQ(writes[second], 1);
  EXPECT_TRUE(first_settled_before_second);
  EXPECT_TRUE(ReadBytes(second) ==
              testing::TwoPageRestamped("2011/11/20", "21:40:14"));
}

// A share that stops answering fails a client's calls with errors that say
// nothing to a user (a cifs client's EAGAIN, a soft NFS mount's EIO): on a
// served volume the report says the share stopped answering. On a local
// disk an EIO stays what it is.
TEST(ServedVolumeTest, AShareThatStopsAnsweringIsSaidSo) {
  TempFolder folder;
  testing::MountedVolume volume(folder,
                                testing::MountedVolume::Kind::kExt4ThroughFuse);
  if (!volume.mounted()) GTEST_SKIP() << "cannot mount an image by fuse2fs";
  std::ofstream(volume.Path("a.fit"), std::ios::binary) << TypicalFits();
  std::ofstream(volume.Path("b.fit"), std::ios::binary) << TypicalFits();
  const std::string local = folder.Write("c.fit", TypicalFits());
  std::unique_ptr<platform::Folder> served;
  ASSERT_TRUE(testing::MachineFiles().OpenFolder(volume.Path(""), served).ok());
  testing::FaultyFileSystem faulty(
      [](testing::Operation op, const std::string& name) {
        if (op == testing::Operation::kWrite && name == "a.fit") {
          return testing::Fault{.error = EAGAIN};
        }
        if (op == testing::Operation::kOpen && name == "b.fit") {
          return testing::Fault{.error = EIO};
        }
        if (op == testing::Operation::kOpen && name == "c.fit") {
          return testing::Fault{.error = EIO};
        }
        return testing::Fault{};
      });
  FakeUi on_share;
  RunConfirmed(faulty, *served, {"a.fit", "b.fit"}, "16", on_share);
  FakeUi on_disk;
  RunConfirmed(faulty, folder.opened(), {"c.fit"}, "16", on_disk);

  EXPECT_EQ(testing::Refused(on_share),
            "a.fit: the share stopped answering (Resource temporarily "
            "unavailable); nothing was changed\n"
            "b.fit: the share stopped answering or failed (Input/output "
            "error)");
  EXPECT_EQ(testing::Refused(on_disk), "c.fit: Input/output error");
}

#endif

}  // namespace
}  // namespace quorbel
