// Files that fail part-way through a run: each is either restamped correctly
// or left as it was and named in the report, and every other file of the run
// is restamped.

#include <gtest/gtest.h>
#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "batch/batch.h"
#include "testing/fake_ui.h"
#include "testing/fault_file_system.h"
#include "testing/file_times.h"
#include "testing/files_under_test.h"
#include "testing/fits.h"
#include "testing/mounted_volume.h"
#include "testing/temp_folder.h"
#include "testing/time_zone.h"
#include "testing/words.h"

namespace quorbel {
namespace {

using testing::FakeUi;
using testing::Fault;
using testing::MountedVolume;
using testing::Operation;
using testing::ReadBytes;
using testing::SetModifiedLocal;
using testing::TempFolder;

const std::string kHeader = testing::TypicalFits(800);
const std::string kRestamped =
    testing::RestampedFits("2011/11/20", "21:40:14", 800);

// The observation time as the file holds it, to the nanosecond.
constexpr const char* kZone = testing::kObservedZone;
using testing::IsObserved;
using testing::SetObserved;

// The ways a header is written: through the page cache (the file is in it),
// directly to the storage (it is not: a card just put in), and through the
// cache again where the volume refuses direct I/O. Each fault leaves the
// same bytes, times and report on all of them.
enum class WritePath { kCache, kDirect, kDirectRefused };

// Where: the frames of a direct write lie on a volume of a kernel file
// system that offers it, mounted for the test where it runs as root, so
// that the direct way is tested wherever the temporary folder is (tmpfs
// offers none); elsewhere in the temporary folder.
struct Way {
  WritePath path;
  std::optional<MountedVolume::Kind> volume;
};

std::string WayName(const Way& way) {
  const char* path = way.path == WritePath::kCache    ? "ThroughTheCache"
                     : way.path == WritePath::kDirect ? "Direct"
                                                      : "DirectRefused";
  const char* volume = !way.volume                                ? ""
                       : *way.volume == MountedVolume::Kind::kXfs ? "OnXfs"
                                                                  : "OnExt4";
  return std::string(path) + volume;
}
std::string TestName(const ::testing::TestParamInfo<Way>& info) {
  return WayName(info.param);
}
// As test listings show the way.
void PrintTo(const Way& way, std::ostream* out) { *out << WayName(way); }

// The volumes of the direct ways: one of each kind, made the first time a
// test wants it and removed when the tests end, as making a file system
// takes longer than a test. Each test has a folder of its own on it.
class Volumes : public ::testing::Environment {
 public:
  static const MountedVolume* Of(std::optional<MountedVolume::Kind> kind) {
    if (!kind) return nullptr;
    Held& held = the_->held_[*kind];
    if (!held.volume) {
      held.place = std::make_unique<TempFolder>();
      held.volume = std::make_unique<MountedVolume>(*held.place, *kind);
    }
    return held.volume.get();
  }
  void TearDown() override { held_.clear(); }

 private:
  struct Held {
    std::unique_ptr<TempFolder> place;  // of the image, removed last
    std::unique_ptr<MountedVolume> volume;
  };
  static Volumes* const the_;
  std::map<MountedVolume::Kind, Held> held_;
};
Volumes* const Volumes::the_ =
    static_cast<Volumes*>(::testing::AddGlobalTestEnvironment(new Volumes));

class FaultTest : public ::testing::TestWithParam<Way> {
 protected:
  void SetUp() override {
    SetHook(nullptr);
    if (!zone_.machine_follows()) {
      GTEST_SKIP() << "Windows is set to another zone: run under " << kZone;
    }
    if (cold() &&
        !testing::WrittenDirectlyWhenCold(folder_.Write("probe", kHeader))) {
      GTEST_SKIP() << "no volume that writes a file directly: this test, "
                      "not root, could not mount one, and the temporary "
                      "folder's offers none (tmpfs, btrfs, FUSE)";
    }
  }
  void TearDown() override {
    if (cold() && !IsSkipped()) {
      EXPECT_GT(direct_asked_, 0u)
          << "no write asked for the direct way: the test ran through the "
             "cache";
    }
  }

  // Installs `hook`, on a volume that refuses direct I/O where the test is
  // for that.
  void SetHook(testing::FaultHook hook) {
    const bool refuse = GetParam().path == WritePath::kDirectRefused;
    faulty_.SetHook([this, refuse, hook = std::move(hook)](
                        Operation op, const std::string& path) {
      if (op == Operation::kDirect) {
        ++direct_asked_;
        if (refuse) return Fault{.error = EINVAL};
      }
      return hook ? hook(op, path) : Fault{};
    });
  }
  // Writes a test file; out of the cache where the test is for that.
  std::string Write(const std::string& name, const std::string& bytes) {
    std::string path = folder_.Write(name, bytes);
    if (cold()) testing::DropFromCache(path);
    return path;
  }

  testing::ScopedTimeZone zone_{kZone};

  // Runs the batch over good.fit, bad.fit and last.fit, striking bad.fit's
  // operation `operation` with each of `faults` in turn, `before` run first.
  // A volume's flush, which no one file owns, is struck whatever file it
  // goes through.
  std::string RunWithFault(Operation operation, std::vector<Fault> faults,
                           const std::function<void()>& before = {}) {
    for (const char* name : {"good.fit", "bad.fit", "last.fit"}) {
      SetModifiedLocal(folder_.Write(name, kHeader), 2011, 11, 20, 21, 40, 30);
    }
    const std::string bad = folder_.Path("bad.fit");
    SetObserved(bad);
    if (cold()) {
      for (const char* name : {"good.fit", "bad.fit", "last.fit"}) {
        testing::DropFromCache(folder_.Path(name));
      }
    }
    std::size_t struck = 0;
    FakeUi ui;
    // The run's operations are struck, not those of the plan before it.
    ui.before_run = [&] {
      SetHook([&](Operation op, const std::string& path) {
        const bool volume = op == Operation::kFlushVolume;
        if (op != operation || (path != bad && !volume) ||
            struck == faults.size()) {
          return Fault{};
        }
        if (before) before();
        return faults[struck++];
      });
    };
    RunBatch(faulty_, folder_.opened(),
             {folder_.Path("good.fit"), bad, folder_.Path("last.fit")}, "16",
             ui);
    SetHook(nullptr);
    EXPECT_EQ(struck, faults.size());
    EXPECT_TRUE(ReadBytes(folder_.Path("good.fit")) == kRestamped);
    EXPECT_TRUE(ReadBytes(folder_.Path("last.fit")) == kRestamped);
    EXPECT_TRUE(ui.finished);
    return testing::Refused(ui);
  }

  std::string Report(const std::string& reason) {
    return folder_.Path("bad.fit") + ": " + reason;
  }
  // bad.fit is exactly as it was: its bytes and its time.
  void ExpectUntouched() {
    EXPECT_TRUE(ReadBytes(folder_.Path("bad.fit")) == kHeader);
    EXPECT_TRUE(IsObserved(folder_.Path("bad.fit")));
  }

  // The frames are out of the page cache when the run starts.
  static bool cold() { return GetParam().path != WritePath::kCache; }

  // The volume of the frames, where one is mounted for them.
  const MountedVolume* volume_ = Volumes::Of(GetParam().volume);
  TempFolder folder_{volume_ != nullptr && volume_->mounted() ? volume_->root()
                                                              : ""};
  std::size_t direct_asked_ = 0;      // writes that asked for the direct way
  testing::FaultyFileSystem faulty_;  // the runs' file system
};

TEST_P(FaultTest, FailedOpenOrReadLeavesTheFileUntouched) {
  EXPECT_EQ(RunWithFault(Operation::kOpen, {{EACCES, 0}}),
            Report("Permission denied"));
  ExpectUntouched();

  EXPECT_EQ(RunWithFault(Operation::kRead, {{EIO, 1000}}),
            Report("Input/output error"));
  ExpectUntouched();
}

// A full volume (ENOSPC on a copy-on-write file system) refuses the write
// before any byte: the time the failed write moved is put back.
TEST_P(FaultTest, WriteRefusedOutrightChangesNothingAndKeepsTheTime) {
  EXPECT_EQ(RunWithFault(Operation::kWrite, {{ENOSPC, 0}}),
            Report("No space left on device; nothing was changed"));
  ExpectUntouched();
}

TEST_P(FaultTest, WriteFailingHalfWayPutsTheOldHeaderAndTimeBack) {
  EXPECT_EQ(
      RunWithFault(Operation::kWrite, {{EIO, 120}}),
      Report("Input/output error; the header was written back as it was"));
  ExpectUntouched();
}

TEST_P(FaultTest, WriteThatCannotBeUndoneSaysSo) {
  EXPECT_EQ(RunWithFault(Operation::kWrite, {{EIO, 120}, {EIO, 0}}),
            Report("Input/output error; the header could not be written back "
                   "and may be partly rewritten (Input/output error)"));
  // Only what the failing write got through has changed (it began at the
  // first changed record), and the length not; the time is as it was.
  const std::string now = ReadBytes(folder_.Path("bad.fit"));
  ASSERT_EQ(now.size(), kHeader.size());
  const std::size_t written_to = testing::kTimeObsRecord * kCardSize + 120;
  EXPECT_EQ(now.substr(0, written_to), kRestamped.substr(0, written_to));
  EXPECT_TRUE(now.substr(written_to) == kHeader.substr(written_to));
  EXPECT_TRUE(IsObserved(folder_.Path("bad.fit")));
}

// A write-back error shows at the flush of the volume, which cannot tell
// which file failed: no file of it may be called restamped, and each gets
// its old header and time back.
TEST_P(FaultTest, VolumeFlushFailureWritesEveryOldHeaderBack) {
  const struct {
    std::vector<Fault> undo_flushes;
    std::string outcome;
  } kCases[] = {
      {{}, "the header was written back as it was"},
      {{{EIO, 0}, {EIO, 0}, {EIO, 0}},
       "the header was written back as it was, but that could not be "
       "flushed to disk (Input/output error)"},
  };
  const std::vector<std::string> names = {
      folder_.Path("a.fit"), folder_.Path("b.fit"), folder_.Path("c.fit")};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.outcome);
    for (const std::string& path : names) {
      folder_.Write(path.substr(path.find_last_of("/\\") + 1), kHeader);
      SetObserved(path);
      if (cold()) testing::DropFromCache(path);
    }
    std::size_t volume_flushes = 0;
    std::size_t file_flushes = 0;
    SetHook([&](Operation op, const std::string&) {
      // The first flush, which the headers wait for.
      if (op == Operation::kFlushVolume && volume_flushes++ == 0) {
        return Fault{.error = EIO};
      }
      if (op == Operation::kFlush && file_flushes < c.undo_flushes.size()) {
        return c.undo_flushes[file_flushes++];
      }
      return Fault{};
    });
    FakeUi ui;
    RunBatch(faulty_, folder_.opened(), names, "16", ui);
    SetHook(nullptr);
    std::string expected;
    for (const std::string& path : names) {
      if (!expected.empty()) expected += "\n";
      expected += path +
                  ": its volume could not be flushed to disk (Input/output "
                  "error); " +
                  c.outcome;
      EXPECT_TRUE(ReadBytes(path) == kHeader) << path;
      EXPECT_TRUE(IsObserved(path)) << path;
    }
    EXPECT_EQ(testing::Refused(ui), expected);
  }
}

TEST_P(FaultTest, TimesThatCannotBeSetAreSaid) {
  // The first setting, before any write, tells that the time could not be
  // put back: the file is refused untouched.
  EXPECT_EQ(RunWithFault(Operation::kSetTime, {{EPERM, 0}}),
            Report("its modification time could not be set (Operation not "
                   "permitted: only the file's owner may set its time), so it "
                   "could not be put back should the write fail; nothing was "
                   "changed"));
  ExpectUntouched();

  // A failed write, then the time cannot be put back.
  const std::string bad = folder_.Path("bad.fit");
  bool write_failed = false;
  SetHook([&](Operation op, const std::string& path) {
    if (path != bad) return Fault{};
    if (op == Operation::kWrite) {
      write_failed = true;
      return Fault{.error = ENOSPC};
    }
    if (op == Operation::kSetTime && write_failed) return Fault{.error = EIO};
    return Fault{};
  });
  Write("bad.fit", kHeader);
  FakeUi ui;
  RunBatch(faulty_, folder_.opened(), {bad}, "16", ui);
  EXPECT_EQ(testing::Refused(ui),
            Report("No space left on device; nothing was changed; its "
                   "modification time could not be put back (Input/output "
                   "error)"));
  EXPECT_TRUE(ReadBytes(bad) == kHeader);

  // The header is on disk, but the time cannot move on to now.
  EXPECT_EQ(RunWithFault(Operation::kMoveTime, {{EIO, 0}}),
            Report("restamped and on disk, but its modification time could "
                   "not be moved to now (Input/output error)"));
  EXPECT_TRUE(ReadBytes(bad) == kRestamped);
}

// Where the system cannot tell which file failed, every file written on the
// volume is named, each with what is true of it.
TEST_P(FaultTest, VolumeFlushFailureNamesTheFilesWrittenOnIt) {
  for (const char* name : {"a.fit", "b.fit", "c.fit"}) {
    const std::string path = folder_.Write(name, kHeader);
    SetModifiedLocal(path, 2011, 11, 20, 21, 40, 30);
    if (cold()) testing::DropFromCache(path);
  }
  // The first flush puts the headers on disk and succeeds; the last one,
  // for the new times, once they moved, fails.
  bool time_moved = false;
  SetHook([&](Operation op, const std::string&) {
    time_moved = time_moved || op == Operation::kMoveTime;
    return op == Operation::kFlushVolume && time_moved ? Fault{.error = EIO}
                                                       : Fault{};
  });
  FakeUi ui;
  RunBatch(
      faulty_, folder_.opened(),
      {folder_.Path("a.fit"), folder_.Path("b.fit"), folder_.Path("c.fit")},
      "16", ui);
  std::string expected;
  for (const char* name : {"a.fit", "b.fit", "c.fit"}) {
    if (!expected.empty()) expected += "\n";
    expected += folder_.Path(name) +
                ": its volume could not be flushed to disk (Input/output "
                "error): its new header is on disk, but its new "
                "modification time may not be";
  }
  EXPECT_EQ(testing::Refused(ui), expected);
  EXPECT_EQ(ui.report.Restamped(), 0u);
}

TEST_P(FaultTest, FailureAtCloseIsReported) {
  EXPECT_EQ(RunWithFault(Operation::kClose, {{EIO, 0}}),
            Report("Input/output error"));
}

#ifndef _WIN32
// (On Windows the run's hold shares the file for reading only: no other
// program can cut, write, rename or remove it while the run has it, as the
// Win32 file system's tests show.)
TEST_P(FaultTest, FileThatShrankBeforeTheWriteIsNeverLengthened) {
  // Another program cuts the file down just before the write, as the run
  // reads its records again.
  const std::string bad = folder_.Path("bad.fit");
  const std::string message =
      RunWithFault(Operation::kReadAgain, {{0, 0}},
                   [&] { EXPECT_EQ(::truncate(bad.c_str(), 160), 0); });
  EXPECT_EQ(
      message,
      Report("the file shrank after its header was read; nothing was written"));
  EXPECT_EQ(ReadBytes(bad), kHeader.substr(0, 160));
}

// Another program writes bad.fit after the run wrote it and before the run's
// flush (cfitsio and astropy in update mode read the header block and write
// it back whole), or puts another file at its name: the run names it and
// leaves the file at the name as that program left it. The file the run
// wrote, still reached by a second name, gets its old header and time back
// when it is no longer the one listed.
TEST_P(FaultTest, AnotherProgramWritingBeforeTheFlushIsNamed) {
  const std::string bad = folder_.Path("bad.fit");
  const std::string other = folder_.Path("other.fit");
  const std::string keep = folder_.Path("keep.fit");  // bad.fit's file
  const std::string replacement = testing::TypicalFits(800, '\x02');
  const auto append = [&] {
    std::ofstream(bad, std::ios::binary | std::ios::app) << "more";
  };
  const auto rewrite_block = [&] {
    std::fstream file(bad, std::ios::binary | std::ios::in | std::ios::out);
    file.write(kHeader.data(), kBlockSize);
  };
  const auto replace = [&] {
    ASSERT_EQ(::link(bad.c_str(), keep.c_str()), 0);
    folder_.Write("other.fit", replacement);
    ASSERT_EQ(::rename(other.c_str(), bad.c_str()), 0);
  };
  const auto remove = [&] {
    ASSERT_EQ(::link(bad.c_str(), keep.c_str()), 0);
    ASSERT_EQ(::unlink(bad.c_str()), 0);
  };
  const struct {
    std::function<void()> other_program;
    std::string reason;
    std::string at_name;  // what the name then holds
    bool kept_restored;   // keep.fit holds the file as it was
  } kCases[] = {
      {append,
       "another program wrote to the file during the run (its size changed "
       "from 3680 to 3684 bytes); its header holds the new stamp, but its "
       "modification time is that program's",
       kRestamped + "more", false},
      {rewrite_block,
       "another program rewrote its header during the run; the file was "
       "left as that program left it",
       kHeader, false},
      {replace,
       "the file at this name was replaced during the run and was not "
       "restamped",
       replacement, true},
      {remove,
       "the file was removed or renamed during the run and was not "
       "restamped",
       "", true},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.reason);
    ::unlink(bad.c_str());
    ::unlink(keep.c_str());
    EXPECT_EQ(RunWithFault(Operation::kFlushVolume, {{0, 0}}, c.other_program),
              Report(c.reason));
    EXPECT_TRUE(ReadBytes(bad) == c.at_name);
    if (!c.at_name.empty()) {
      EXPECT_FALSE(IsObserved(bad));
    }
    if (c.kept_restored) {
      EXPECT_TRUE(ReadBytes(keep) == kHeader);
      EXPECT_TRUE(IsObserved(keep));
    }
  }
}

#endif

INSTANTIATE_TEST_SUITE_P(
    WritePaths, FaultTest,
    ::testing::Values(
        Way{WritePath::kCache, std::nullopt},
        Way{WritePath::kDirect, MountedVolume::Kind::kExt4},
        Way{WritePath::kDirect, MountedVolume::Kind::kXfs},
        Way{WritePath::kDirectRefused, MountedVolume::Kind::kExt4},
        Way{WritePath::kDirectRefused, MountedVolume::Kind::kXfs}),
    TestName);

// The faults a run meets on any file system, struck through the wrapper
// stacked on each: the machine's and one in memory, which needs nothing of
// the machine. The file struck is named with what is true of it and left
// as it was, or restamped where the fault came after its stamp was whole.
class FaultOnEveryFileSystemTest
    : public ::testing::TestWithParam<testing::FilesMaker> {};

TEST_P(FaultOnEveryFileSystemTest, EachStruckFileIsNamedAndTheOthersRestamped) {
  const struct {
    Operation operation;
    bool restamped;  // bad.fit holds the stamp, for all its fault
    std::vector<Fault> faults;
    std::string reason;
  } kCases[] = {
      {Operation::kOpen, false, {{EACCES, 0}}, "Permission denied"},
      {Operation::kRead, false, {{EIO, 1000}}, "Input/output error"},
      {Operation::kWrite,
       false,
       {{ENOSPC, 0}},
       "No space left on device; nothing was changed"},
      {Operation::kWrite,
       false,
       {{EIO, 120}},
       "Input/output error; the header was written back as it was"},
      {Operation::kMoveTime,
       true,
       {{EIO, 0}},
       "restamped and on disk, but its modification time could not be moved "
       "to now (Input/output error)"},
  };
  const std::unique_ptr<testing::FilesUnderTest> under = GetParam().make();
  const platform::FileTime observed{
      std::chrono::sys_seconds{
          std::chrono::seconds{testing::UtcSeconds(2011, 11, 20, 12, 40, 30)}},
      testing::kObserved.tv_nsec};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.reason);
    for (const char* name : {"good.fit", "bad.fit", "last.fit"}) {
      under->Put(name, kHeader, observed);
    }
    std::size_t struck = 0;
    testing::FaultyFileSystem faulty({}, under->files());
    FakeUi ui;
    ui.system = &under->system();
    // The run's operations are struck, not those of the plan before it.
    ui.before_run = [&] {
      faulty.SetHook([&](Operation op, const std::string& path) {
        if (op != c.operation || path != "bad.fit" ||
            struck == c.faults.size()) {
          return Fault{};
        }
        return c.faults[struck++];
      });
    };
    RunBatch(faulty, under->folder(), {"good.fit", "bad.fit", "last.fit"}, "16",
             ui);
    EXPECT_EQ(struck, c.faults.size());
    EXPECT_EQ(testing::Refused(ui), "bad.fit: " + c.reason);
    EXPECT_TRUE(under->Bytes("good.fit") == kRestamped);
    EXPECT_TRUE(under->Bytes("last.fit") == kRestamped);
    EXPECT_TRUE(under->Bytes("bad.fit") ==
                (c.restamped ? kRestamped : kHeader));
    if (!c.restamped) {
      EXPECT_EQ(under->Time("bad.fit"), observed);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(FileSystems, FaultOnEveryFileSystemTest,
                         ::testing::ValuesIn(testing::EveryFileSystem()),
                         [](const auto& info) { return info.param.name; });

#ifndef _WIN32  // a btrfs image, mounted for the test
// Writes files until the volume takes no further byte. A flush can give
// back space held for writes not yet on the disk (btrfs on Linux 6.1 does),
// so the volume is filled again after each until a pass writes nothing.
void Fill(const testing::MountedVolume& volume) {
  const std::vector<char> chunk(1 << 16, '\0');
  int file = 0;
  for (ssize_t pass = 1; pass > 0;) {
    pass = 0;
    for (;; ++file) {
      const int fd = ::open(volume.Path("fill" + std::to_string(file)).c_str(),
                            O_WRONLY | O_CREAT, 0644);
      if (fd < 0) break;
      ssize_t total = 0;
      ssize_t put = 0;
      while ((put = ::write(fd, chunk.data(), chunk.size())) > 0) total += put;
      ::close(fd);
      pass += total;
      if (total == 0) break;
    }
    ::sync();
  }
}

// A real full volume: a small btrfs image, mounted on a loop device, filled
// to the last byte. Copy-on-write refuses the overwrite with ENOSPC, and the
// failed write still moves the file's time.
TEST(FullVolumeTest, RealNoSpaceLeavesTheFileAndItsTimeAsTheyWere) {
  TempFolder folder;
  testing::MountedVolume volume(folder, testing::MountedVolume::Kind::kBtrfs);
  if (!volume.mounted()) GTEST_SKIP() << "cannot mount a btrfs image here";
  const std::string path = volume.Path("m51.fit");
  {
    std::ofstream out(path, std::ios::binary);
    out << kHeader;
  }
  SetObserved(path);
  // Files like the frame, which tell whether the filled volume refuses an
  // overwrite as well.
  std::vector<std::string> spares;
  for (int i = 0; i < 64; ++i) {
    spares.push_back(volume.Path("spare" + std::to_string(i)));
    std::ofstream(spares.back(), std::ios::binary) << kHeader;
  }
  Fill(volume);
  const bool full =
      std::any_of(spares.begin(), spares.end(), [](const std::string& spare) {
        const int fd = ::open(spare.c_str(), O_WRONLY);
        const bool refused =
            ::pwrite(fd, kHeader.data(), kHeader.size(), 0) < 0 &&
            errno == ENOSPC;
        ::close(fd);
        ::sync();
        return refused;
      });
  if (!full) {
    GTEST_SKIP() << "this kernel's btrfs, filled, still takes an overwrite "
                    "(Linux 6.1 does): no real ENOSPC to meet";
  }

  FakeUi ui;
  RunBatch(testing::MachineFiles(), folder.opened(), {path}, "16", ui);
  EXPECT_EQ(testing::Refused(ui), path +
                                      ": No space left on device; nothing was "
                                      "changed");
  EXPECT_TRUE(ReadBytes(path) == kHeader);
  EXPECT_TRUE(IsObserved(path));
}

#endif

}  // namespace
}  // namespace quorbel
