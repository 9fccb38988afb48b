#include "platform/linux/file_system.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/errors.h"
#include "platform/linux/mounts.h"
#include "testing/fault_file_system.h"
#include "testing/file_times.h"
#include "testing/files_under_test.h"
#include "testing/memory_file_system.h"
#include "testing/mounted_volume.h"
#include "testing/table.h"
#include "testing/temp_folder.h"

namespace quorbel::platform {
namespace {

using testing::MountedVolume;
using testing::TempFolder;

// Makes an empty file at `path` and tells where its volume keeps it.
Storage StorageOfNewFile(const std::string& path) {
  std::FILE* made = std::fopen(path.c_str(), "w");
  EXPECT_NE(made, nullptr) << path;
  if (made != nullptr) std::fclose(made);
  LinuxFileSystem files;
  std::unique_ptr<File> file;
  EXPECT_TRUE(files.OpenForReading(testing::RootFolder(), path, file).ok())
      << path;
  return file->storage();
}

// The system's errors reach the layers above as a kind every platform has,
// with the system's English words, whatever the process's locale, and by
// their POSIX names where the program words them; errors of Linux's own
// (EUCLEAN) are of no kind but keep their words, and one the program does
// not word (EXDEV) has no name.
TEST(SystemErrorsTest, EachErrorHasItsKindAndTheSystemsEnglishWords) {
  const std::string before = std::setlocale(LC_ALL, nullptr);
  std::setlocale(LC_ALL, "ja_JP.UTF-8");  // where available
  const struct {
    int error;
    SystemError kind;
    const char* words;
    PosixError posix;
  } cases[] = {
      {ENOENT, SystemError::kNotFound, "No such file or directory",
       PosixError::kENOENT},
      {EACCES, SystemError::kAccessDenied, "Permission denied",
       PosixError::kEACCES},
      {EPERM, SystemError::kNotPermitted, "Operation not permitted",
       PosixError::kEPERM},
      {EROFS, SystemError::kReadOnlyVolume, "Read-only file system",
       PosixError::kEROFS},
      {EDQUOT, SystemError::kNoSpace, "Disk quota exceeded",
       PosixError::kEDQUOT},
      {ETXTBSY, SystemError::kInUse, "Text file busy", PosixError::kETXTBSY},
      {EAGAIN, SystemError::kTryAgain, "Resource temporarily unavailable",
       PosixError::kEAGAIN},
      {EHOSTDOWN, SystemError::kShareNotAnswering, "Host is down",
       PosixError::kEHOSTDOWN},
      {EIO, SystemError::kIoError, "Input/output error", PosixError::kEIO},
      {ENAMETOOLONG, SystemError::kNameNotAllowed, "File name too long",
       PosixError::kENAMETOOLONG},
      {EUCLEAN, SystemError::kOther, "Structure needs cleaning",
       PosixError::kEUCLEAN},
      {ENOTDIR, SystemError::kOther, "Not a directory", PosixError::kENOTDIR},
      {EXDEV, SystemError::kOther, "Invalid cross-device link",
       PosixError::kNone},
  };
  for (const auto& known : cases) {
    const Cause cause = ErrnoCause(known.error);
    EXPECT_EQ(cause.code, BaseCode::kSystem) << known.words;
    EXPECT_EQ(cause.error, known.kind) << known.words;
    EXPECT_EQ(cause.words, known.words);
    EXPECT_FALSE(cause.served) << known.words;
    EXPECT_EQ(cause.posix, known.posix) << known.words;
  }
  std::setlocale(LC_ALL, before.c_str());
}

TEST(IsOfferedVolumeTest, LeavesOutPseudoAndSystemMounts) {
  // Each case: a mount path, its file system, and whether it is offered.
  const testing::Case<std::pair<const char*, const char*>, bool> kCases[] = {
      {{"/home", "ext4"}, true},
      {{"/media/user/CAMERA", "vfat"}, true},
      {{"/run/media/user/CAMERA", "exfat"}, true},
      {{"/mnt/data", "btrfs"}, true},
      {{"/mnt/share", "nfs4"}, true},
      {{"/run", "tmpfs"}, false},
      {{"/dev/shm", "tmpfs"}, false},
      {{"/tmp", "tmpfs"}, false},
      {{"/proc", "proc"}, false},
      {{"/sys/fs/cgroup", "cgroup2"}, false},
      {{"/snap/core/1", "squashfs"}, false},
      {{"/run/user/1000/doc", "fuse.portal"}, false},
      {{"/run/user/1000/gvfs", "fuse.gvfsd-fuse"}, true},
      {{"/run/media", "ext4"}, false},
      {{"/dev/loop-mount", "ext4"}, false},
      {{"/devices", "ext4"}, true},
      {{"/var/lib/docker/overlay2/x/merged", "overlay"}, false},
  };
  testing::ExpectCases(
      [](const std::pair<const char*, const char*>& in) {
        return IsOfferedVolume(in.first, in.second);
      },
      kCases);
}

// A volume's own options, as the table of mounts gives them after its
// source: a share's wsize decides whether its header goes in one durable
// write, and an SMB mount's nostrictsync whether a flush reaches the server.
TEST(MountOptionTest, ReadsNumbersAndFlagsAmongTheVolumesOwnOptions) {
  const std::string table =
      "36 25 0:51 / /mnt/frames rw,relatime shared:1 - nfs4 nas:/frames "
      "rw,vers=4.2,rsize=1048576,wsize=1048576,namlen=255,hard\n"
      "37 25 0:52 / /mnt/small rw - cifs //nas/small "
      "rw,vers=3.1.1,nostrictsync,wsize=1024\n"
      "38 25 8:1 / /home rw - ext4 /dev/sda1 rw\n";
  const MountTableReader read = [&] { return std::string(table); };
  EXPECT_EQ(MountOptions(makedev(0, 52), read),
            "rw,vers=3.1.1,nostrictsync,wsize=1024");
  EXPECT_EQ(MountOptions(makedev(0, 99), read), "");  // no such volume
  const testing::Case<std::pair<std::uint64_t, const char*>, std::uint64_t>
      kNumbers[] = {
          {{makedev(0, 51), "wsize"}, 1048576},
          {{makedev(0, 51), "rsize"}, 1048576},
          {{makedev(0, 52), "wsize"}, 1024},
          {{makedev(0, 51), "size"}, 0},          // a name, not a name's end
          {{makedev(0, 51), "ws"}, 0},            // nor its start
          {{makedev(0, 52), "nostrictsync"}, 0},  // a flag, no number
          {{makedev(8, 1), "wsize"}, 0},          // none there
      };
  testing::ExpectCases(
      [&](const std::pair<std::uint64_t, const char*>& in) {
        return OptionNumber(MountOptions(in.first, read), in.second);
      },
      kNumbers);
  const testing::Case<std::pair<std::uint64_t, const char*>, bool> kFlags[] = {
      {{makedev(0, 52), "nostrictsync"}, true},
      {{makedev(0, 51), "nostrictsync"}, false},
      {{makedev(0, 52), "strictsync"}, false},  // a name's end
      {{makedev(0, 52), "wsize"}, false},       // has a value
      {{makedev(0, 52), "rw"}, true},
  };
  testing::ExpectCases(
      [&](const std::pair<std::uint64_t, const char*>& in) {
        return HasOption(MountOptions(in.first, read), in.second);
      },
      kFlags);
}

// What decides between one flush of the volume and a flush of each file:
// the file-system type as the system reports it and, for FUSE, whether the
// volume has a block device. Images that cannot be mounted here are passed
// over.
TEST(StorageTest, TellsVolumesOfThisMachineFromServedOnes) {
  TempFolder folder;
  EXPECT_EQ(StorageOfNewFile(folder.Path("disk.fit")), Storage::kLocal);
  const std::string memory =
      "/dev/shm/quorbel-storage-test-" + std::to_string(::getpid());
  if (::access("/dev/shm", W_OK) == 0) {
    EXPECT_EQ(StorageOfNewFile(memory), Storage::kLocal);  // tmpfs
    ::unlink(memory.c_str());
  }
  const struct {
    MountedVolume::Kind kind;
    Storage expected;
    const char* what;
  } kVolumes[] = {
      {MountedVolume::Kind::kBtrfs, Storage::kLocal, "btrfs on a loop device"},
      {MountedVolume::Kind::kExfatThroughFuse, Storage::kLocal,
       "exfat-fuse on a loop device (fuseblk)"},
      {MountedVolume::Kind::kExt4ThroughFuse, Storage::kServed,
       "fuse2fs on an image file"},
  };
  std::string not_mounted;
  for (const auto& volume : kVolumes) {
    SCOPED_TRACE(volume.what);
    TempFolder place;
    MountedVolume mounted(place, volume.kind);
    if (!mounted.mounted()) {
      not_mounted += std::string(not_mounted.empty() ? "" : ", ") + volume.what;
      continue;
    }
    EXPECT_EQ(StorageOfNewFile(mounted.Path("a.fit")), volume.expected);
  }
  // The volumes that could be mounted are checked all the same.
  if (!not_mounted.empty()) {
    GTEST_SKIP() << "could not mount (needs root and the tools): "
                 << not_mounted;
  }
}

// A failure at close on a share is the share's, as every other failure of
// a file there is: the words then say the share may have stopped answering.
// No daemon here fails a close when asked; a descriptor closed behind the
// file's back makes the close fail all the same, on the same path.
TEST(StorageTest, AFailureAtCloseOnAShareIsTheShares) {
  TempFolder place;
  MountedVolume mounted(place, MountedVolume::Kind::kExt4ThroughFuse);
  if (!mounted.mounted()) {
    GTEST_SKIP() << "could not mount fuse2fs (needs root and the tool)";
  }
  const std::string path = mounted.Path("a.fit");
  ASSERT_EQ(StorageOfNewFile(path), Storage::kServed);
  LinuxFileSystem files;
  std::unique_ptr<File> file;
  Status held = Status::Ok();
  ASSERT_TRUE(
      files.OpenForUpdate(testing::RootFolder(), path, file, held).ok());
  ASSERT_EQ(file->storage(), Storage::kServed);
  bool closed_behind = false;
  for (const auto& entry :
       std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code error;
    if (std::filesystem::read_symlink(entry.path(), error) == path) {
      closed_behind = ::close(std::stoi(entry.path().filename())) == 0;
      break;
    }
  }
  ASSERT_TRUE(closed_behind);

  const Status closed = file->Close();
  ASSERT_EQ(closed.code(), BaseCode::kSystem);
  EXPECT_TRUE(closed.cause().served);
}

// A FUSE volume is told from the desktop's bridge to a share by the table of
// mounts. The table is read once for a folder, not again for each file of
// it: a night's frames on a FUSE volume cost one read of it.
TEST(StorageTest, TheTableOfMountsIsReadOncePerFolder) {
  TempFolder place;
  MountedVolume mounted(place, MountedVolume::Kind::kExt4ThroughFuse);
  if (!mounted.mounted()) {
    GTEST_SKIP() << "could not mount fuse2fs (needs root and the tool)";
  }
  constexpr int kFiles = 20;
  for (int i = 0; i < kFiles; ++i) {
    ASSERT_EQ(StorageOfNewFile(mounted.Path(std::to_string(i) + ".fit")),
              Storage::kServed);
  }
  int reads = 0;
  LinuxFileSystem files([&] {
    ++reads;
    return MachineMountTable();
  });
  std::unique_ptr<Folder> folder;
  ASSERT_TRUE(files.OpenFolder(mounted.Path(""), folder).ok());
  EXPECT_EQ(folder->storage(), Storage::kServed);
  for (int i = 0; i < kFiles; ++i) {
    std::unique_ptr<File> file;
    Status held = Status::Ok();
    ASSERT_TRUE(
        files.OpenForUpdate(*folder, std::to_string(i) + ".fit", file, held)
            .ok());
    EXPECT_EQ(file->storage(), Storage::kServed);
    EXPECT_FALSE(file->volume().desktop);
  }
  EXPECT_EQ(reads, 1);
}

// How Linux reads a card's wall-clock times: vfat at the kernel's zone
// (sys_tz, minutes west) unless tz=UTC or time_offset= (minutes east) is
// given, exFAT at time_offset= or, with the flag sys_tz, the kernel's zone,
// else at 0; anything else keeps UTC.
TEST(VolumeClockTest, ReadsTheOffsetTheKernelTakesACardsTimesAt) {
  using std::chrono::minutes;
  const struct {
    const char* type;
    const char* options;
    int minutes_west;
    VolumeClock clock;
    minutes offset;
  } kCases[] = {
      {"vfat",
       "rw,uid=1000,gid=1000,fmask=0022,dmask=0022,codepage=437,"
       "iocharset=ascii,shortname=mixed,showexec,utf8,flush,errors=remount-ro",
       0, VolumeClock::kWallClock, minutes{0}},
      {"vfat", "rw,shortname=mixed,utf8", -540, VolumeClock::kWallClock,
       minutes{540}},
      {"vfat", "rw,shortname=mixed,utf8", 300, VolumeClock::kWallClock,
       minutes{-300}},
      {"vfat", "rw,tz=UTC,shortname=mixed", -540, VolumeClock::kWallClock,
       minutes{0}},
      {"vfat", "rw,time_offset=540,shortname=mixed", 300,
       VolumeClock::kWallClock, minutes{540}},
      {"vfat", "rw,time_offset=-300", 0, VolumeClock::kWallClock,
       minutes{-300}},
      {"msdos", "rw", -60, VolumeClock::kWallClock, minutes{60}},
      {"exfat",
       "rw,uid=1000,gid=1000,fmask=0022,dmask=0022,iocharset=utf8,"
       "errors=remount-ro",
       -540, VolumeClock::kExfat, minutes{0}},
      {"exfat", "rw,time_offset=540", 0, VolumeClock::kExfat, minutes{540}},
      {"exfat", "rw,sys_tz", -540, VolumeClock::kExfat, minutes{540}},
      {"ext4", "rw,time_offset=540", -540, VolumeClock::kUtc, minutes{0}},
      {"ntfs3", "rw", -540, VolumeClock::kUtc, minutes{0}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.type) + " " + c.options + " " +
                 std::to_string(c.minutes_west));
    const VolumeClockReading reading =
        ClockOf(c.type, c.options, c.minutes_west);
    EXPECT_EQ(reading.clock, c.clock);
    EXPECT_EQ(reading.offset, c.offset);
  }
}

// Reading a file moves no access time: on a FAT or exFAT card that would
// rewrite the file's directory entry, so a file only looked at would not be
// left as it was. The access time is set older than the modification time,
// which relatime would move at the first read. A file of another owner,
// which the system lets no one but its owner read so, is read all the same
// (as an unprivileged user, in a child process; needs root to fork one).
TEST(AccessTimeTest, AReadMovesNoAccessTime) {
  TempFolder folder;
  const std::string path = folder.Write("a.fit", std::string(4096, ' '));
  const struct timespec kAccessed = {1321792830, 0};
  const struct timespec kModified = {1321792890, 0};
  const struct timespec times[2] = {kAccessed, kModified};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
  const auto read_as_one = [&] {
    LinuxFileSystem files;
    for (const bool update : {false, true}) {
      std::unique_ptr<File> file;
      Status held = Status::Ok();
      Status opened =
          update ? files.OpenForUpdate(folder.opened(), "a.fit", file, held)
                 : files.OpenForReading(folder.opened(), "a.fit", file);
      if (!opened.ok()) return opened;
      char bytes[80];
      if (Status read = file->ReadAt(0, bytes, sizeof bytes); !read.ok()) {
        return read;
      }
    }
    return Status::Ok();
  };
  const auto accessed = [&] {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0);
    return info.st_atim;
  };
  const Status read = read_as_one();
  ASSERT_TRUE(read.ok()) << read.cause().words;
  EXPECT_TRUE(testing::SameTime(accessed(), kAccessed));
  if (::geteuid() != 0) return;
  ASSERT_EQ(::chmod(path.c_str(), 0666), 0);
  ASSERT_EQ(::chmod(folder.path().c_str(), 0755), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(3);
    ::_exit(read_as_one().ok() ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

// A file out of the page cache is read without read-ahead and said to be
// cold; its records are then replaced by a direct read and write of the
// aligned block that holds them, where the volume offers direct I/O.
TEST(DirectTest, ReplacesRecordsOfAColdFileInTheBlockThatHoldsThem) {
  TempFolder folder;
  std::string bytes(8192, 'a');
  const std::string path = folder.Write("a.fit", bytes);
  if (!testing::WrittenDirectlyWhenCold(path)) {
    GTEST_SKIP() << "the temporary folder's volume writes no file directly";
  }
  LinuxFileSystem files;
  std::unique_ptr<File> file;
  Status held = Status::Ok();
  ASSERT_TRUE(files.OpenForUpdate(folder.opened(), "a.fit", file, held).ok());
  std::string header(2880, '\0');
  ASSERT_TRUE(file->ReadLeanAt(0, header.data(), header.size()).ok());
  EXPECT_FALSE(file->cached());

  File::Direct outcome = File::Direct::kReplaced;
  const std::string old_records(160, 'a');
  const std::string new_records(160, 'b');
  ASSERT_TRUE(file->ReplaceDirect(240, old_records.data(), new_records.data(),
                                  160, outcome)
                  .ok());
  if (outcome == File::Direct::kNotOffered) {
    GTEST_SKIP() << "no direct I/O on the temporary folder's volume";
  }
  EXPECT_EQ(outcome, File::Direct::kReplaced);
  // The records checked no longer hold what they held: nothing written.
  ASSERT_TRUE(
      file->ReplaceDirect(240, old_records.data(), "c", 1, outcome).ok());
  EXPECT_EQ(outcome, File::Direct::kChanged);
  // Through the cache again, as every other read and write goes.
  std::string after(bytes.size(), '\0');
  ASSERT_TRUE(file->ReadAt(0, after.data(), after.size()).ok());
  bytes.replace(240, 160, new_records);
  EXPECT_TRUE(after == bytes);
  ASSERT_TRUE(file->Close().ok());
  EXPECT_TRUE(testing::ReadBytes(path) == bytes);

  // A block that reaches past the end would lengthen the file.
  const std::string tiny = folder.Write("tiny.fit", std::string(100, 'a'));
  std::unique_ptr<File> small;
  ASSERT_TRUE(
      files.OpenForUpdate(folder.opened(), "tiny.fit", small, held).ok());
  ASSERT_TRUE(small->ReplaceDirect(0, "a", "b", 1, outcome).ok());
  EXPECT_EQ(outcome, File::Direct::kNotOffered);
}

// A flush of several written files costs one flush of a local volume,
// through the first of its files given (whose flush reports the volume's
// errors since it was opened), and one flush of each file elsewhere; every
// file is told what the flush that reached it met.
TEST(FileSystemFlushTest, FlushesALocalVolumeOnceAndAServedFileEach) {
  using testing::Fault;
  using testing::Operation;
  struct Case {
    Storage storage;
    std::vector<std::string> flushes;  // in order, each its kind and file
    bool told;                         // whether every file is told the EIO
  };
  const Case cases[] = {
      {Storage::kLocal, {"volume /frames/b.fit"}, true},
      {Storage::kServed,
       {"file /frames/b.fit", "file /frames/a.fit", "file /frames/c.fit"},
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.storage == Storage::kLocal ? "local" : "served");
    const std::unique_ptr<testing::MemoryFileSystem> memory =
        testing::NewMemoryFileSystem(4096, {.storage = c.storage});
    std::vector<std::string> flushes;
    testing::FaultyFileSystem files(
        [&flushes](Operation op, const std::string& path) {
          if (op == Operation::kFlush) flushes.push_back("file " + path);
          if (op != Operation::kFlushVolume) return Fault{};
          flushes.push_back("volume " + path);
          return Fault{.error = EIO};
        },
        *memory);
    std::unique_ptr<Folder> folder;
    ASSERT_TRUE(files.OpenFolder("/", folder).ok());
    std::vector<std::unique_ptr<File>> opened;
    std::vector<File*> written;
    for (const char* name :
         {"/frames/b.fit", "/frames/a.fit", "/frames/c.fit"}) {
      memory->Put(name, std::string(2880, ' '), FileTime{});
      Status held = Status::Ok();
      ASSERT_TRUE(
          files.OpenForUpdate(*folder, name, opened.emplace_back(), held).ok());
      written.push_back(opened.back().get());
    }
    const std::vector<Status> flushed = files.Flush(written);
    EXPECT_EQ(flushes, c.flushes);
    ASSERT_EQ(flushed.size(), written.size());
    for (const Status& file : flushed) {
      EXPECT_EQ(!file.ok(), c.told);
      EXPECT_EQ(file.cause().error,
                c.told ? SystemError::kIoError : SystemError::kOther);
    }
  }
}

// The open for update takes the run's hold, until the file is closed. A
// second open of the same file meanwhile, as another run's, opens all the
// same, so that its caller can tell which file it is first, and is told
// the hold is another run's.
class HoldOnEveryFileSystemTest
    : public ::testing::TestWithParam<testing::FilesMaker> {};

TEST_P(HoldOnEveryFileSystemTest, TheOpenForUpdateHoldsTheFileUntilItCloses) {
  const std::unique_ptr<testing::FilesUnderTest> under = GetParam().make();
  under->Put("a.fit", std::string(2880, ' '), FileTime{});
  FileSystem& files = under->files();
  std::unique_ptr<File> first;
  std::unique_ptr<File> second;
  Status held = Status::Ok();
  ASSERT_TRUE(files.OpenForUpdate(under->folder(), "a.fit", first, held).ok());
  EXPECT_TRUE(held.ok());
  ASSERT_TRUE(files.OpenForUpdate(under->folder(), "a.fit", second, held).ok());
  EXPECT_EQ(held.code(), FileCode::kLockedByRun);
  EXPECT_EQ(second->identity(), first->identity());
  ASSERT_TRUE(second->Close().ok());
  ASSERT_TRUE(first->Close().ok());
  std::unique_ptr<File> third;
  ASSERT_TRUE(files.OpenForUpdate(under->folder(), "a.fit", third, held).ok());
  EXPECT_TRUE(held.ok());
}

INSTANTIATE_TEST_SUITE_P(FileSystems, HoldOnEveryFileSystemTest,
                         ::testing::ValuesIn(testing::EveryFileSystem()),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace quorbel::platform
