// Other programs and other runs at work on the same frames: a file another
// program holds a lock on, or another run is restamping, is left as it is
// and named; two runs at once leave every file whole; a time another
// program sets meanwhile is never set back; and on FUSE volumes on a block
// device every flush reaches the device and the old time holds.

#include <gtest/gtest.h>
#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "batch/batch.h"
#include "platform/file_system.h"
#include "testing/fake_ui.h"
#include "testing/fault_file_system.h"
#include "testing/file_times.h"
#include "testing/fits.h"
#ifndef _WIN32
#include "testing/lock_holder.h"
#include "testing/mounted_volume.h"
#endif
#include "testing/temp_folder.h"
#include "testing/time_zone.h"
#include "testing/words.h"

namespace quorbel {
namespace {

using testing::FakeUi;
using testing::ReadBytes;
using testing::TempFolder;

using testing::IsObserved;
using testing::ModifiedTime;
using testing::SameTime;
using testing::SetObserved;

constexpr const char* kZone = testing::kObservedZone;

// Each test runs in the zone its frames were observed in, and is passed over
// where the machine does not follow it (Windows set to another zone).
class OtherProgramsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!zone_.machine_follows()) {
      GTEST_SKIP() << "Windows is set to another zone: run under " << kZone;
    }
  }

 private:
  const testing::ScopedTimeZone zone_{kZone};
};

#ifndef _WIN32
// (Windows' locks and its share mode: in the Win32 file system's tests.)
using testing::LockHolder;

// A file another program holds a lock on, of any kind, or another run is
// restamping, is foretold and left as it is, to the nanosecond, and named
// with who holds it; once let go it is restamped.
TEST_F(OtherProgramsTest, AFileLockedByAnotherProgramOrRunIsLeftAsItIs) {
  const struct {
    LockHolder::Kind kind;
    const char* what;
    const char* reason;
  } kCases[] = {
      {LockHolder::Kind::kFlock, "flock",
       "another program holds a lock on it; nothing was changed: restamp it "
       "once that program is done with it"},
      {LockHolder::Kind::kPosix, "POSIX lock",
       "another program holds a lock on it; nothing was changed: restamp it "
       "once that program is done with it"},
      {LockHolder::Kind::kOpenFile, "open-file-description lock",
       "another program holds a lock on it; nothing was changed: restamp it "
       "once that program is done with it"},
      {LockHolder::Kind::kOtherRun, "another run",
       "another run of Quorbel is restamping it; nothing was changed"},
  };
  TempFolder folder;
  const std::string path = folder.Path("m51.fit");
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    folder.Write("m51.fit", testing::TypicalFits());
    SetObserved(path);
    {
      const LockHolder holder(path, c.kind);
      ASSERT_TRUE(holder.taken());
      FakeUi ui;
      RunBatch(testing::MachineFiles(), folder.opened(), {path}, "16", ui);
      EXPECT_EQ(testing::Lines(ui.plan.Refused()), path + ": " + c.reason);
      EXPECT_EQ(testing::Refused(ui), path + ": " + c.reason);
      EXPECT_TRUE(ReadBytes(path) == testing::TypicalFits());
      EXPECT_TRUE(IsObserved(path));
    }
    FakeUi ui;
    RunBatch(testing::MachineFiles(), folder.opened(), {path}, "16", ui);
    EXPECT_EQ(testing::Refused(ui), "");
    EXPECT_TRUE(ReadBytes(path) ==
                testing::RestampedFits("2011/11/20", "21:40:14"));
  }
}

#endif

// A plan looks at a file's locks and takes none: a run that comes to the
// file at that very moment (beside a dry run, or another window's plan)
// restamps it, and is not told another program holds a lock.
TEST_F(OtherProgramsTest, APlanTakesNoLockThatARunBesideItMeets) {
  TempFolder folder;
  const std::string path = folder.Write("m51.fit", testing::TypicalFits());
  SetObserved(path);
  bool met = false;
  std::string refused_beside;
  testing::FaultyFileSystem faulty(
      [&](testing::Operation op, const std::string&) {
        if (op == testing::Operation::kCheckLocks && !met) {
          met = true;
          FakeUi beside;
          RunConfirmed(testing::MachineFiles(), folder.opened(), {path}, "16",
                       beside);
          refused_beside = testing::Refused(beside);
        }
        return testing::Fault{};
      });
  FakeUi plan(false);  // the plan shown and declined
  RunBatch(faulty, folder.opened(), {path}, "16", plan);
  ASSERT_TRUE(met);
  EXPECT_EQ(refused_beside, "");
  EXPECT_TRUE(ReadBytes(path) ==
              testing::RestampedFits("2011/11/20", "21:40:14"));
}

#ifndef _WIN32  // Linux's table of locks
// A plan of many files reads the system's table of locks once, not once for
// each file, and still finds the one file another program has flocked.
TEST_F(OtherProgramsTest, APlanReadsTheTableOfLocksOnceForAllItsFiles) {
  TempFolder folder;
  constexpr int kFiles = 20;
  std::vector<std::string> names;
  names.reserve(kFiles);
  for (int i = 0; i < kFiles; ++i) {
    names.push_back(
        folder.Write("f" + std::to_string(i) + ".fit", testing::TypicalFits()));
  }
  const LockHolder holder(names[7], LockHolder::Kind::kFlock);
  ASSERT_TRUE(holder.taken());
  int looks = 0;
  testing::FaultyFileSystem faulty(
      [&](testing::Operation op, const std::string&) {
        if (op == testing::Operation::kLookAtLocks) ++looks;
        return testing::Fault{};
      });
  FakeUi plan(false);  // the plan shown and declined
  RunBatch(faulty, folder.opened(), names, "16", plan);
  EXPECT_EQ(looks, 1);
  EXPECT_EQ(testing::Lines(plan.plan.Refused()),
            names[7] +
                ": another program holds a lock on it; nothing was changed: "
                "restamp it once that program is done with it");
}

#endif

// Two runs started together over the same frames, not in the page cache:
// every frame is restamped once and whole, and what each run says of each
// frame is true: it restamped it, or another run was restamping it, or it
// was restamped already.
TEST_F(OtherProgramsTest, TwoRunsAtOnceLeaveEveryFileWhole) {
  TempFolder folder;
  std::vector<std::string> names;
  for (int i = 0; i < 300; ++i) {
    names.push_back(
        folder.Write(std::to_string(i) + ".fit", testing::TwoPageFrame()));
    SetObserved(names.back());
    testing::DropFromCache(names.back());
  }
  // Each run writes what it said of each frame to a file of its own.
  const auto run = [&](int number) {
    FakeUi ui;
    RunBatch(testing::MachineFiles(), folder.opened(), names, "16", ui);
    std::ofstream said(folder.Path("run" + std::to_string(number) + ".txt"));
    said << ui.report.Restamped() << "\n";
    for (const Status& refused : ui.report.Refused()) {
      said << refused.subject() << " " << CodeName(refused.code()) << "\n";
    }
    said.close();
    return static_cast<bool>(said);
  };
#ifdef _WIN32
  // Two threads, each with handles of its own: Windows' share modes and
  // locks hold between handles, whatever process has them.
  bool said[2] = {false, false};
  {
    std::jthread first([&] { said[0] = run(0); });
    std::jthread second([&] { said[1] = run(1); });
  }
  ASSERT_TRUE(said[0] && said[1]);
#else
  int start[2];
  ASSERT_EQ(::pipe(start), 0);
  std::vector<pid_t> runs;
  for (int number = 0; number < 2; ++number) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::close(start[1]);
      char go = 0;
      [[maybe_unused]] const ssize_t told = ::read(start[0], &go, 1);
      ::_exit(run(number) ? 0 : 1);  // _exit runs no destructor
    }
    runs.push_back(child);
  }
  ::close(start[0]);
  ::close(start[1]);  // both start at once
  for (const pid_t child : runs) {
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
#endif
  std::size_t restamped = 0;
  std::map<std::string, int> named;
  for (int number = 0; number < 2; ++number) {
    std::ifstream said(folder.Path("run" + std::to_string(number) + ".txt"));
    std::size_t count = 0;
    said >> count;
    restamped += count;
    std::string name;
    std::string code;
    while (said >> name >> code) {
      ++named[name];
      EXPECT_TRUE(code == CodeName(platform::FileCode::kLockedByRun) ||
                  code == CodeName(HeaderCode::kAlreadyRestamped))
          << name << ": " << code;
    }
  }
  EXPECT_EQ(restamped, names.size());
  for (const std::string& name : names) {
    EXPECT_TRUE(ReadBytes(name) ==
                testing::TwoPageRestamped("2011/11/20", "21:40:14"))
        << name;
    EXPECT_FALSE(IsObserved(name)) << name;
    EXPECT_EQ(named[name], 1) << name << " named by neither run or by both";
  }
}

// Another program sets a frame's time after the run opened it and before
// its write: the stamp was made from the older time, so the frame is left
// as it is, and its time stays the one that program set.
TEST_F(OtherProgramsTest, ATimeSetByAnotherProgramIsNeverSetBack) {
  TempFolder folder;
  const std::string path = folder.Write("m51.fit", testing::TypicalFits());
  SetObserved(path);
  constexpr struct timespec kTheirs = {1321800000, 500};
  testing::FaultyFileSystem faulty;
  FakeUi ui;
  ui.before_run = [&] {
    faulty.SetHook([&](testing::Operation op, const std::string&) {
      if (op == testing::Operation::kRead) {
        testing::SetModifiedTime(path, kTheirs);
      }
      return testing::Fault{};
    });
  };
  RunBatch(faulty, folder.opened(), {path}, "16", ui);
  EXPECT_EQ(testing::Refused(ui),
            path +
                ": its modification time changed during the run, after the "
                "stamp was made from it; nothing was changed");
  EXPECT_TRUE(ReadBytes(path) == testing::TypicalFits());
  EXPECT_EQ(ModifiedTime(path).tv_sec, kTheirs.tv_sec);
  EXPECT_EQ(ModifiedTime(path).tv_nsec, kTheirs.tv_nsec);
}

#ifndef _WIN32  // volumes mounted for the test
// exFAT and NTFS through FUSE on a block device, as a camera card or a USB
// disk holds them: a clean "Finish"; the new header under the old time
// until the volume is flushed, and each flush sent on to the device; a
// failed flush puts the old header and the old time back. Needs root.
TEST_F(OtherProgramsTest, FuseVolumesOnABlockDeviceAreFlushedToTheDevice) {
  int volumes = 0;
  for (const auto kind : {testing::MountedVolume::Kind::kExfatThroughFuse,
                          testing::MountedVolume::Kind::kNtfsThroughFuse}) {
    const bool exfat = kind == testing::MountedVolume::Kind::kExfatThroughFuse;
    SCOPED_TRACE(exfat ? "exfat-fuse" : "ntfs-3g");
    TempFolder folder;
    const testing::MountedVolume volume(folder, kind);
    if (!volume.mounted()) {
      std::cout << "skipped: cannot mount " << (exfat ? "exFAT" : "NTFS")
                << " through FUSE here (needs root)\n";
      continue;
    }
    ++volumes;
    std::vector<std::string> names;
    for (int i = 0; i < 3; ++i) {
      names.push_back(volume.Path(std::to_string(i) + ".fit"));
      std::ofstream(names.back(), std::ios::binary) << testing::TypicalFits();
      SetObserved(names.back());
    }
    // FAT keeps times to 10 ms (exFAT), NTFS to 100 ns: the time as held.
    std::vector<struct timespec> observed(names.size());
    for (std::size_t i = 0; i < names.size(); ++i) {
      observed[i] = ModifiedTime(names[i]);
    }
    // The run: at its first flush every header is new and its time old.
    std::size_t checked = 0;
    const std::uint64_t flushes = volume.FlushesSent();
    testing::FaultyFileSystem faulty;
    FakeUi ui;
    ui.before_run = [&] {
      faulty.SetHook([&](testing::Operation op, const std::string&) {
        if (op == testing::Operation::kFlushVolume && checked++ == 0) {
          for (std::size_t i = 0; i < names.size(); ++i) {
            EXPECT_TRUE(ReadBytes(names[i]) ==
                        testing::RestampedFits("2011/11/20", "21:40:14"));
            EXPECT_TRUE(SameTime(ModifiedTime(names[i]), observed[i]));
          }
        }
        return testing::Fault{};
      });
    };
    RunBatch(faulty, folder.opened(), names, "16", ui);
    faulty.SetHook(nullptr);
    EXPECT_EQ(testing::Refused(ui), "");
    EXPECT_EQ(ui.report.Restamped(), names.size());
    EXPECT_GT(checked, 0u);
    // The headers under the old time, then the new times: two flushes at
    // least reach the device.
    EXPECT_GE(volume.FlushesSent() - flushes, 2u);
    for (std::size_t i = 0; i < names.size(); ++i) {
      EXPECT_FALSE(SameTime(ModifiedTime(names[i]), observed[i]));
    }

    // A failed flush: every header and time as they were.
    for (std::size_t i = 0; i < names.size(); ++i) {
      std::ofstream(names[i], std::ios::binary) << testing::TypicalFits();
      SetObserved(names[i]);
      observed[i] = ModifiedTime(names[i]);
    }
    FakeUi failing;
    failing.before_run = [&] {
      faulty.SetHook([](testing::Operation op, const std::string&) {
        return op == testing::Operation::kFlushVolume
                   ? testing::Fault{.error = EIO}
                   : testing::Fault{};
      });
    };
    RunBatch(faulty, folder.opened(), names, "16", failing);
    EXPECT_EQ(failing.report.Refused().size(), names.size());
    for (std::size_t i = 0; i < names.size(); ++i) {
      EXPECT_TRUE(ReadBytes(names[i]) == testing::TypicalFits());
      EXPECT_TRUE(SameTime(ModifiedTime(names[i]), observed[i]));
    }
  }
  if (volumes == 0) GTEST_SKIP() << "cannot mount FUSE volumes here";
}

#endif

}  // namespace
}  // namespace quorbel
