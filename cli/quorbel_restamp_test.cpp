// The two programs as a shell runs them: quorbel-restamp restamping a folder,
// its plan that touches nothing, a command line it cannot take, a list on
// its standard input; and quorbel's own answers without a window.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "testing/file_times.h"
#include "testing/fits.h"
#include "testing/mounted_volume.h"
#include "testing/temp_folder.h"
#include "testing/time_zone.h"

namespace quorbel {
namespace {

using testing::ReadBytes;
using testing::TempFolder;

// What a program said and how it ended.
struct Ran {
  std::string out;
  std::string err;
  int status = -1;
};

// Runs `command` in a shell, in `folder`, in English and in Japan's time
// zone, with `input` on its standard input.
Ran RunIn(const std::string& folder, const std::string& command,
          const std::string& input = "") {
  TempFolder streams;
  const std::string in = streams.Write("in", input);
  const std::string full = "cd '" + folder +
                           "' && env LC_ALL=C.UTF-8 LANGUAGE= TZ=Asia/Tokyo " +
                           command + " <'" + in + "' >'" + streams.Path("out") +
                           "' 2>'" + streams.Path("err") + "'";
  const int status = std::system(full.c_str());
  return {ReadBytes(streams.Path("out")), ReadBytes(streams.Path("err")),
          WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

const std::string kRestamp = QUORBEL_RESTAMP_PROGRAM;
const std::string kWindow = QUORBEL_WINDOW_PROGRAM;

void SetObserved(const std::string& path) {
  testing::SetModifiedTime(path, testing::kObserved);  // 21:40:30 in Tokyo
}

bool IsObserved(const std::string& path) {
  return testing::SameTime(testing::ModifiedTime(path), testing::kObserved);
}

// A night's folder: two frames that take a stamp, one with the date and the
// time in one DATE-OBS value, and a note that is no FITS file.
class RestampProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"a.fit", "b.fit"}) {
      SetObserved(folder_.Write(name, testing::TypicalFits()));
    }
    together_ = testing::Card("SIMPLE  =                    T") +
                testing::Card("DATE-OBS= '2011-11-20T21:40:14'") +
                testing::Card("END");
    SetObserved(folder_.Write("c.fit", together_));
  }
  void ExpectUntouched() {
    for (const char* name : {"a.fit", "b.fit"}) {
      EXPECT_TRUE(ReadBytes(folder_.Path(name)) == testing::TypicalFits());
      EXPECT_TRUE(IsObserved(folder_.Path(name))) << name;
    }
    EXPECT_TRUE(IsObserved(folder_.Path("c.fit")));
  }

  TempFolder folder_;
  std::string together_;
};

TEST_F(RestampProgramTest, RestampsAFolderAndNamesWhatItDidNot) {
  const Ran ran = RunIn(folder_.path(), "'" + kRestamp + "' -s 16 .");
  EXPECT_EQ(ran.status, 1);
  EXPECT_EQ(ran.out,
            "restamped\t./a.fit\t2011/11/20 21:40:14\n"
            "restamped\t./b.fit\t2011/11/20 21:40:14\n"
            "not-restamped\t./c.fit\tno-time-obs\tits DATE-OBS card (record "
            "2) holds the date and the time together ('2011-11-20T21:40:14'), "
            "and there is no TIME-OBS card before the end card at record 3: "
            "this tool writes the date and the time as two cards (DATE-OBS, "
            "and UT where TIME-OBS stood), so it leaves such a header alone; "
            "nothing was changed\n");
  EXPECT_EQ(ran.err, "quorbel-restamp: restamped 2, not restamped 1\n");
  for (const char* name : {"a.fit", "b.fit"}) {
    EXPECT_TRUE(ReadBytes(folder_.Path(name)) ==
                testing::RestampedFits("2011/11/20", "21:40:14"));
    EXPECT_FALSE(IsObserved(folder_.Path(name)));
  }
  EXPECT_TRUE(ReadBytes(folder_.Path("c.fit")) == together_);
  EXPECT_TRUE(IsObserved(folder_.Path("c.fit")));
}

// The plan, with the subtraction typed in full width as the window's box
// takes it: what each file holds and would get, and nothing touched.
TEST_F(RestampProgramTest, ADryRunShowsThePlanAndTouchesNothing) {
  const Ran ran =
      RunIn(folder_.path(), "'" + kRestamp + "' --dry-run --subtract １６ .");
  EXPECT_EQ(ran.status, 1);
  EXPECT_EQ(ran.out.substr(0, ran.out.find("\nwould-not-restamp")),
            "would-restamp\t./a.fit\t1999-01-01 01:02:03\t2011/11/20 21:40:14\n"
            "would-restamp\t./b.fit\t1999-01-01 01:02:03\t2011/11/20 "
            "21:40:14");
  EXPECT_NE(ran.out.find("would-not-restamp\t./c.fit\tno-time-obs\t"),
            std::string::npos);
  EXPECT_EQ(ran.err,
            "quorbel-restamp: Subtraction: 16 seconds\n"
            "quorbel-restamp: Time zone: Asia/Tokyo (UTC+09:00); the stamps "
            "are its local time.\n"
            "quorbel-restamp: would restamp 2, would not restamp 1\n");
  ExpectUntouched();
}

// Seconds that are not a number subtract nothing, as the window's box
// does; the window's plan says so, and so does the standard error here,
// in a dry run and in a run.
TEST_F(RestampProgramTest, SaysThatSecondsThatAreNoNumberSubtractNothing) {
  for (const char* options : {"-n -s abc", "-s abc"}) {
    SCOPED_TRACE(options);
    const Ran ran =
        RunIn(folder_.path(), "'" + kRestamp + "' " + options + " a.fit");
    EXPECT_EQ(ran.err.substr(0, ran.err.find('\n')),
              "quorbel-restamp: \"abc\" is not a number, so nothing is "
              "subtracted.");
    EXPECT_NE(ran.out.find("\t2011/11/20 21:40:30\n"), std::string::npos)
        << ran.out;
  }
}

// A folder given that does not exist is named for that, not passed over
// for its ending as a file that is no FITS file is.
TEST_F(RestampProgramTest, NamesAFolderGivenThatDoesNotExist) {
  folder_.Write("notes.txt", "seeing 2\"\n");
  const Ran ran = RunIn(folder_.path(),
                        "'" + kRestamp + "' night2 night3/ notes.txt a.fit");
  EXPECT_EQ(ran.status, 1);
  const std::string kMissing = "\tsystem\tNo such file or directory\n";
  EXPECT_EQ(ran.out.substr(0, ran.out.find("\tnot-a-fits-name")),
            "not-restamped\tnight2" + kMissing + "not-restamped\tnight3/" +
                kMissing + "not-restamped\tnotes.txt");
  EXPECT_NE(ran.out.find("\nrestamped\ta.fit\t"), std::string::npos) << ran.out;
}

TEST_F(RestampProgramTest, ACommandLineItCannotTakeTouchesNothing) {
  for (const char* line : {"--bogus a.fit", "--list missing.txt a.fit", "-s",
                           "--card-times=local a.fit", ""}) {
    SCOPED_TRACE(line);
    const Ran ran = RunIn(folder_.path(), "'" + kRestamp + "' " + line);
    EXPECT_EQ(ran.status, 2);
    EXPECT_EQ(ran.out, "");
    EXPECT_NE(ran.err.find("Try 'quorbel-restamp --help'"), std::string::npos)
        << ran.err;
    ExpectUntouched();
  }
}

// Short options as getopt takes them: clustered, and the seconds attached
// to -s or after it; a letter no option has is refused in a cluster too.
TEST_F(RestampProgramTest, TakesShortOptionsAsGetoptDoes) {
  for (const char* options : {"-ns 30", "-ns30", "-n -s30", "-n -s 30"}) {
    SCOPED_TRACE(options);
    const Ran ran =
        RunIn(folder_.path(), "'" + kRestamp + "' " + options + " a.fit");
    EXPECT_EQ(ran.status, 0) << ran.err;
    EXPECT_EQ(ran.out,
              "would-restamp\ta.fit\t1999-01-01 01:02:03\t2011/11/20 "
              "21:40:00\n");
    ExpectUntouched();
  }
  const Ran ran = RunIn(folder_.path(), "'" + kRestamp + "' -nx a.fit");
  EXPECT_EQ(ran.status, 2);
  EXPECT_NE(ran.err.find("unknown option -x"), std::string::npos) << ran.err;
  ExpectUntouched();
}

// A list that cannot be read is named with the system's reason, a folder as
// one, and nothing is touched. A list's names are taken from the working
// folder: a folder named there is told as a folder, and a name that reaches
// nothing with the path tried.
TEST_F(RestampProgramTest, NamesAListItCannotReadAndWhatItsNamesReach) {
  std::filesystem::create_directory(folder_.Path("lists"));
  for (const auto& [list, reason] :
       {std::pair{"nosuch.txt", "No such file or directory"},
        std::pair{"lists", "not a regular file (a folder)"}}) {
    SCOPED_TRACE(list);
    const Ran ran =
        RunIn(folder_.path(), "'" + kRestamp + "' --list " + list + " a.fit");
    EXPECT_EQ(ran.status, 2);
    EXPECT_NE(ran.err.find(std::string("the list ") + list +
                           " cannot be read: " + reason),
              std::string::npos)
        << ran.err;
    ExpectUntouched();
  }
  folder_.Write("lists/night.txt", "lists\nm51.fit\na.fit\n");
  const Ran ran =
      RunIn(folder_.path(), "'" + kRestamp + "' -n --list lists/night.txt");
  EXPECT_EQ(ran.status, 1);
  EXPECT_EQ(ran.out.substr(0, ran.out.find("would-restamp")),
            "would-not-restamp\tlists\tnot-a-regular-file\tnot a regular "
            "file (a folder)\nwould-not-restamp\tm51.fit\tsystem\tNo such "
            "file or directory (tried " +
                folder_.Path("m51.fit") + ")\n");
  ExpectUntouched();
}

// A folder of frames named .fits lists none of them: the standard error says
// how many it left out and that the folder lists nothing; the exit status is
// as ever. Named one by one, they are restamped.
TEST_F(RestampProgramTest, TellsTheFramesAFoldersListLeavesOut) {
  std::filesystem::create_directory(folder_.Path("night"));
  for (const char* name : {"light_001.fits", "light_002.fits"}) {
    SetObserved(
        folder_.Write(std::string("night/") + name, testing::TypicalFits()));
  }
  const Ran ran = RunIn(folder_.path(), "'" + kRestamp + "' -n night");
  EXPECT_EQ(ran.status, 0);
  EXPECT_EQ(ran.out, "");
  EXPECT_NE(ran.err.find("quorbel-restamp: night: Left out of the list: 2 "
                         "files named as FITS files but not ending in fit, "
                         "FIT, fts or FTS, as the list takes them "
                         "(light_001.fits, light_002.fits); named one by one, "
                         "they are restamped.\n"
                         "quorbel-restamp: night lists no FITS file.\n"),
            std::string::npos)
      << ran.err;
  const Ran named =
      RunIn(folder_.path(), "'" + kRestamp + "' -n night/light_001.fits");
  EXPECT_EQ(named.status, 0);
  EXPECT_EQ(named.out.substr(0, named.out.find('\t', 14)),
            "would-restamp\tnight/light_001.fits");
}

// A frame the user may not write is named in the plan as the run names it,
// with whose file it is and what would let the user write it: the plan's
// counts are the run's. Run as an unprivileged user: nobody, where the test
// runs as root, who alone can give a frame to another owner.
TEST_F(RestampProgramTest, PlansAsItRunsTheFramesTheUserMayNotWrite) {
  const bool root = ::geteuid() == 0;
  constexpr uid_t kNobody = 65534;
  std::string as;  // what runs the program as that user
  if (root) {
    as = "setpriv --reuid=65534 --regid=65534 --clear-groups ";
    ASSERT_EQ(::chmod(folder_.path().c_str(), 0755), 0);
  }
  const auto give = [&](const char* name, mode_t mode, bool to_user) {
    const std::string path = folder_.Write(name, testing::TypicalFits());
    SetObserved(path);
    if (root && to_user) {
      ASSERT_EQ(::chown(path.c_str(), kNobody, kNobody), 0);
    }
    ASSERT_EQ(::chmod(path.c_str(), mode), 0);
  };
  give("mine.fit", 0444, true);
  give("ours.fit", 0644, true);
  std::string names = "mine.fit ours.fit";
  std::string refused =
      "\tmine.fit\tnot-writable\tit is yours, but its mode (-r--r--r--) "
      "does not let you write it; nothing was changed: give yourself the "
      "right to write it (chmod u+w) and restamp it\n";
  if (root) {
    give("theirs.fit", 0644, false);
    names += " theirs.fit";
  }
  const std::string theirs =
      "\ttheirs.fit\tnot-writable\tit belongs to root, and its mode "
      "(-rw-r--r--) does not let you write it; nothing was changed: "
      "restamp it as root, or have root let you write it\n";
  const std::size_t not_written = root ? 2 : 1;
  const Ran plan = RunIn(folder_.path(), as + "'" + kRestamp + "' -n " + names);
  const Ran run = RunIn(folder_.path(), as + "'" + kRestamp + "' " + names);
  const struct {
    const Ran* ran;
    std::string not_restamped;  // the word of a line
    std::string counts;         // the counts on the standard error
  } kRuns[] = {
      {&plan, "would-not-restamp",
       "would restamp 1, would not restamp " + std::to_string(not_written)},
      {&run, "not-restamped",
       "restamped 1, not restamped " + std::to_string(not_written)},
  };
  for (const auto& r : kRuns) {
    SCOPED_TRACE(r.not_restamped);
    EXPECT_EQ(r.ran->status, 1) << r.ran->err;
    std::string expected = r.not_restamped + refused;
    if (root) expected += r.not_restamped + theirs;
    // The frame the user may write, restamped or to be, stands between.
    std::string out = r.ran->out;
    const std::size_t ours = out.find("\tours.fit\t");
    ASSERT_NE(ours, std::string::npos) << out;
    const std::size_t begin = out.rfind('\n', ours) + 1;
    out.erase(begin, out.find('\n', ours) + 1 - begin);
    EXPECT_EQ(out, expected);
    EXPECT_NE(r.ran->err.find(r.counts), std::string::npos) << r.ran->err;
  }
  for (const char* name : {"mine.fit", "theirs.fit"}) {
    if (!root && std::string(name) == "theirs.fit") continue;
    EXPECT_TRUE(ReadBytes(folder_.Path(name)) == testing::TypicalFits());
    EXPECT_TRUE(IsObserved(folder_.Path(name))) << name;
  }
}

// Names one a line on the standard input: every frame restamped, exit 0.
TEST_F(RestampProgramTest, TakesTheListFromTheStandardInput) {
  const Ran ran =
      RunIn(folder_.path(), "'" + kRestamp + "' --list -", "a.fit\nb.fit\n");
  EXPECT_EQ(ran.status, 0);
  EXPECT_EQ(ran.out,
            "restamped\ta.fit\t2011/11/20 21:40:14\n"
            "restamped\tb.fit\t2011/11/20 21:40:14\n");
  EXPECT_TRUE(IsObserved(folder_.Path("c.fit")));
}

// A frame on a volume that does not answer (its FUSE daemon stopped, as a
// hard NFS mount waits for a server that has gone away): quorbel-restamp
// waits for it, says once on its standard error which file waits on which
// volume, and restamps it once the volume answers again. Needs root.
TEST(RestampProgramWaitTest, SaysWhichFileWaitsOnAVolumeThatDoesNotAnswer) {
  TempFolder folder;
  const testing::MountedVolume volume(
      folder, testing::MountedVolume::Kind::kExt4ThroughFuse);
  if (!volume.mounted()) GTEST_SKIP() << "cannot mount an image by fuse2fs";
  const std::string far = volume.Path("far.fit");
  std::ofstream(far, std::ios::binary) << testing::TypicalFits();
  SetObserved(far);
  SetObserved(folder.Write("near.fit", testing::TypicalFits()));
  folder.Write("list.txt", "near.fit\n" + far + "\n");
  ASSERT_TRUE(volume.SetAnswering(false));
  const std::string err = folder.Path("err");
  const pid_t run = ::fork();
  ASSERT_GE(run, 0);
  if (run == 0) {
    const std::string command = "cd '" + folder.path() +
                                "' && env LC_ALL=C.UTF-8 LANGUAGE= "
                                "TZ=Asia/Tokyo '" +
                                kRestamp + "' --list list.txt >'" +
                                folder.Path("out") + "' 2>'" + err + "'";
    ::execl("/bin/sh", "sh", "-c", command.c_str(), nullptr);
    ::_exit(127);
  }
  // It says so once the file has waited a few seconds.
  for (int tenths = 0; tenths < 300 && ReadBytes(err).empty(); ++tenths) {
    ::usleep(100000);
  }
  const std::string said = ReadBytes(err);
  ASSERT_TRUE(volume.SetAnswering(true));
  int status = 0;
  ASSERT_EQ(::waitpid(run, &status, 0), run);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_TRUE(said.starts_with("quorbel-restamp: Waiting ")) << said;
  EXPECT_TRUE(said.ends_with(" s for " + far + " on " + volume.image() +
                             ", which does not answer\n"))
      << said;
  EXPECT_EQ(ReadBytes(folder.Path("out")),
            "restamped\tnear.fit\t2011/11/20 21:40:14\n"
            "restamped\t" +
                far + "\t2011/11/20 21:40:14\n");
  EXPECT_EQ(ReadBytes(err),
            said + "quorbel-restamp: restamped 2, not restamped 0\n");
}

// Both programs answer --help and --version in the usual form; the window's
// program, with no display to open it on, says so in a line and ends.
TEST(ProgramsTest, AnswerWithoutAWindow) {
  TempFolder folder;
  for (const std::string& program : {kRestamp, kWindow}) {
    SCOPED_TRACE(program);
    const Ran version = RunIn(folder.path(), "'" + program + "' --version");
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out.find("quorbel"), 0u) << version.out;
    EXPECT_EQ(version.out.back(), '\n');
    const Ran help = RunIn(folder.path(), "'" + program + "' --help");
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.find("Usage: quorbel"), 0u) << help.out;
  }
  const Ran no_display = RunIn(
      folder.path(),
      "env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM '" + kWindow + "'");
  EXPECT_EQ(no_display.status, 1);
  EXPECT_EQ(no_display.out, "");
  EXPECT_NE(no_display.err.find("no display"), std::string::npos);
  EXPECT_EQ(no_display.err.find('\n'), no_display.err.size() - 1) << "one line";
  const Ran japanese =
      RunIn(folder.path(), "env LC_ALL=ja_JP.UTF-8 '" + kRestamp + "' --help");
  EXPECT_EQ(japanese.out.find("使い方: quorbel-restamp"), 0u) << japanese.out;
}

}  // namespace
}  // namespace quorbel
