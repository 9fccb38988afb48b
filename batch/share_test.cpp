// Frames on a network share: the run through the kernel's NFS or SMB client
// against a real server (kernel nfsd, Samba's smbd) whose exported folder
// these tests also reach on the server's own disk, with a second client
// mounting the same export. scripts/share_test runs them in its test guest,
// which names the share in the environment; elsewhere they skip.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <future>
#include <iostream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "batch/batch.h"
#include "platform/file_system.h"
#include "testing/fake_ui.h"
#include "testing/fault_file_system.h"
#include "testing/file_times.h"
#include "testing/fits.h"
#include "testing/lock_holder.h"
#include "testing/temp_folder.h"
#include "testing/time_zone.h"
#include "testing/words.h"

namespace quorbel {
namespace {

using testing::FakeUi;
using testing::kObserved;
using testing::LockHolder;
using testing::ModifiedTime;
using testing::ReadBytes;
using testing::SameTime;

// The share the guest serves, as this client, another client and the
// server itself reach one folder of it.
struct Share {
  std::string kind;     // "nfs" or "smb", then the client's mount options
  std::string here;     // mounted by this client
  std::string other;    // the same export, mounted by another client
  std::string server;   // the exported folder on the server's own disk
  std::string control;  // FIFOs to the server's keeper, which runs as root
  std::string answer;
};

std::optional<Share> TheShare() {
  const auto variable = [](const char* name) -> std::string {
    const char* value = std::getenv(name);
    return value == nullptr ? "" : value;
  };
  Share share{
      variable("QUORBEL_SHARE_KIND"),    variable("QUORBEL_SHARE"),
      variable("QUORBEL_SHARE_OTHER"),   variable("QUORBEL_SHARE_SERVER"),
      variable("QUORBEL_SHARE_CONTROL"), variable("QUORBEL_SHARE_ANSWER")};
  if (share.kind.empty() || share.here.empty()) return std::nullopt;
  return share;
}

bool IsSmb(const Share& share) { return share.kind.starts_with("smb"); }
bool IsHardNfs(const Share& share) {
  return share.kind.starts_with("nfs") &&
         share.kind.find("soft") == std::string::npos;
}

// Has the server's keeper `command` the server: "stop", "start", "cut" (its
// address taken away) or "restore".
void Tell(const Share& share, const std::string& command) {
  std::ofstream(share.control) << command << "\n";
  std::string done;
  std::ifstream(share.answer) >> done;
}

class ShareTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::optional<Share> share = TheShare();
    if (!share) {
      GTEST_SKIP() << "no share named: scripts/share_test runs these in its "
                      "test guest";
    }
    share_ = *share;
    folder_name_ =
        ::testing::UnitTest::GetInstance()->current_test_info()->name();
    ASSERT_EQ(::mkdir(OnServer("").c_str(), 0755), 0) << OnServer("");
    ASSERT_TRUE(faulty_.OpenFolder(Here(""), folder_).ok());
  }

  // A file of the test's folder as this client, the other client and the
  // server reach it.
  std::string Here(const std::string& name) const {
    return share_.here + "/" + folder_name_ + "/" + name;
  }
  std::string Other(const std::string& name) const {
    return share_.other + "/" + folder_name_ + "/" + name;
  }
  std::string OnServer(const std::string& name) const {
    return share_.server + "/" + folder_name_ + "/" + name;
  }

  // Frames put on the server's disk as a camera leaves them on a NAS, with
  // times to the nanosecond (odd ones) and in whole seconds: their names,
  // new ones each time, `stem` and a number.
  std::vector<std::string> PutFrames(int count, const std::string& stem = "f") {
    std::vector<std::string> names;
    for (int i = 0; i < count; ++i) {
      names.push_back(stem + std::to_string(i) + ".fit");
      std::ofstream(OnServer(names.back()), std::ios::binary)
          << (i % 3 == 2 ? testing::TwoPageFrame() : testing::TypicalFits());
      testing::SetModifiedTime(OnServer(names.back()),
                               {kObserved.tv_sec + 2 * static_cast<time_t>(i),
                                i % 2 == 1 ? kObserved.tv_nsec : 0});
    }
    return names;
  }

  static std::string Restamped(int i) {
    const std::string time = "21:40:" + std::to_string(14 + 2 * i);
    return i % 3 == 2 ? testing::TwoPageRestamped("2011/11/20", time)
                      : testing::RestampedFits("2011/11/20", time);
  }

  Share share_;
  std::string folder_name_;
  // The runs' file system, which strikes nothing until a test says so.
  testing::FaultyFileSystem faulty_;
  std::unique_ptr<platform::Folder> folder_;
};

// The stamp is made from the time the server holds. The new header goes in
// one durable write (on NFS a synchronous WRITE; on SMB a WRITE and the
// FLUSH the client sends before it sets the time to now), which the server
// commits with the time it moves: at the check the server holds the new
// header under a new time. Once the run is done, the server holds the time
// the run moved each file to, and a second run finds every file restamped.
// On SMB the client set that time, and the server was seen to keep it as
// set: the check holds the file to it with one look at the file, by its
// name, where on NFS it looks through the open file first.
TEST_F(ShareTest, StampsComeFromTheServersTimesAndItKeepsTheTimesTheRunSets) {
  const testing::ScopedTimeZone zone(testing::kObservedZone);
  const std::vector<std::string> names = PutFrames(6);
  std::vector<struct timespec> seen;  // as this client sees them
  for (const std::string& name : names) {
    seen.push_back(ModifiedTime(Here(name)));
    std::cout << name << ": server " << ModifiedTime(OnServer(name)).tv_nsec
              << " ns, client " << seen.back().tv_nsec << " ns\n";
  }
  std::map<std::string, int> reads_again;
  std::map<std::string, int> looks;  // at a file's size and time
  int checked = 0;
  FakeUi ui;
  ui.before_run = [&] {
    faulty_.SetHook([&](testing::Operation op, const std::string& name) {
      if (op == testing::Operation::kSize) ++looks[name];
      // The second read again of a file is the check after its write: by
      // then the server has its new header under the time the write moved
      // it to.
      if (op != testing::Operation::kReadAgain || ++reads_again[name] != 2) {
        return testing::Fault{};
      }
      const int i = std::stoi(name.substr(1));  // "f3.fit" is frame 3
      EXPECT_TRUE(ReadBytes(OnServer(name)) == Restamped(i)) << name;
      EXPECT_GT(ModifiedTime(OnServer(name)).tv_sec, seen[i].tv_sec) << name;
      ++checked;
      return testing::Fault{};
    });
  };

  RunBatch(faulty_, *folder_, names, "16", ui);
  faulty_.SetHook(nullptr);

  EXPECT_EQ(testing::Refused(ui), "");
  EXPECT_EQ(checked, static_cast<int>(names.size()));
  // The look before the write, and the check's.
  for (const std::string& name : names) {
    EXPECT_EQ(looks[name], IsSmb(share_) ? 2 : 3) << name;
  }
  ASSERT_EQ(ui.plan.files.size(), names.size());
  for (std::size_t i = 0; i < names.size(); ++i) {
    EXPECT_EQ(static_cast<int>(ui.plan.files[i].stamp.time.seconds().count()),
              14 + 2 * static_cast<int>(i))
        << names[i];
  }
  // Closed, and past any update of the time a server makes on its own.
  std::this_thread::sleep_for(std::chrono::seconds(3));
  for (std::size_t i = 0; i < names.size(); ++i) {
    SCOPED_TRACE(names[i]);
    EXPECT_TRUE(ReadBytes(OnServer(names[i])) ==
                Restamped(static_cast<int>(i)));
    const struct timespec on_server = ModifiedTime(OnServer(names[i]));
    EXPECT_GT(on_server.tv_sec, seen[i].tv_sec);
    EXPECT_TRUE(SameTime(on_server, ModifiedTime(Here(names[i]))));
  }
  FakeUi again;
  RunBatch(faulty_, *folder_, names, "16", again);
  ASSERT_EQ(again.report.files.size(), names.size());
  for (const FileOutcome& file : again.report.files) {
    EXPECT_EQ(file.status.code(), HeaderCode::kAlreadyRestamped) << file.name;
  }
}

// A lock held on the file by another client is met on the server: the file
// is left as it is, and named. A run's own lock is told as a program's
// there (NFS merges its two locks into one over the whole file; an SMB
// server tells no lock's range). Another program's lock on this client is
// met too, where an NFS 4 client that holds the file's delegation keeps
// every lock on the client, and a flock meets only the run's own flock,
// not its lock of a range. A lock taken by a program on the server itself
// is not seen through SMB (a client that holds the file's lease keeps its
// locks to itself), nor a flock through NFS (the server lends its clients
// POSIX locks, which a flock never meets): such a file is restamped, as
// docs/shares.md says.
TEST_F(ShareTest, ALockHeldElsewhereIsMetAsTheServerMeetsIt) {
  const testing::ScopedTimeZone zone(testing::kObservedZone);
  const bool smb = IsSmb(share_);
  enum class At { kOtherClient, kThisClient, kServer };
  const struct {
    const char* where;
    LockHolder::Kind kind;
    At at;
    bool seen;  // met, so that the file is left as it is
  } kCases[] = {
      {"another client's flock", LockHolder::Kind::kFlock, At::kOtherClient,
       true},
      {"another client's POSIX lock", LockHolder::Kind::kPosix,
       At::kOtherClient, true},
      {"another client's open-file lock", LockHolder::Kind::kOpenFile,
       At::kOtherClient, true},
      {"another client's run", LockHolder::Kind::kOtherRun, At::kOtherClient,
       true},
      {"a flock on this client", LockHolder::Kind::kFlock, At::kThisClient,
       true},
      {"a POSIX lock on this client", LockHolder::Kind::kPosix, At::kThisClient,
       true},
      {"a flock on the server", LockHolder::Kind::kFlock, At::kServer, false},
      {"a POSIX lock on the server", LockHolder::Kind::kPosix, At::kServer,
       !smb},
      {"an open-file lock on the server", LockHolder::Kind::kOpenFile,
       At::kServer, !smb},
  };
  int round = 0;
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.where);
    const std::vector<std::string> names =
        PutFrames(1, "lock" + std::to_string(round++) + "-");
    const std::string& name = names.front();
    const struct timespec before = ModifiedTime(OnServer(name));
    FakeUi ui;
    {
      const LockHolder holder(c.at == At::kServer        ? OnServer(name)
                              : c.at == At::kOtherClient ? Other(name)
                                                         : Here(name),
                              c.kind);
      ASSERT_TRUE(holder.taken());
      RunBatch(faulty_, *folder_, names, "16", ui);
    }
    if (c.seen) {
      const std::string said =
          name +
          ": another program holds a lock on it; nothing was changed: "
          "restamp it once that program is done with it";
      EXPECT_EQ(testing::Lines(ui.plan.Refused()), said);
      EXPECT_EQ(testing::Refused(ui), said);
      EXPECT_TRUE(ReadBytes(OnServer(name)) == testing::TypicalFits());
      EXPECT_TRUE(SameTime(ModifiedTime(OnServer(name)), before));
    } else {
      EXPECT_EQ(testing::Refused(ui), "");
      EXPECT_TRUE(ReadBytes(OnServer(name)) == Restamped(0));
    }
  }
}

// Another client, or a program on the server, rewrites the header block of
// a file after the run wrote it and before its check. The check reads the
// server's bytes, past this client's cache: on NFS the file is named as
// rewritten and left as that program left it. On SMB the run's lock is
// the server's byte-range lock, which refuses another client's write; a
// program on the server itself writes past it, and past the cache of the
// client that holds the file's lease: its write is not seen, as
// docs/shares.md says.
TEST_F(ShareTest,
       AHeaderRewrittenElsewhereDuringTheRunIsMetAsTheServerMeetsIt) {
  const testing::ScopedTimeZone zone(testing::kObservedZone);
  const bool smb = IsSmb(share_);
  const std::string rewritten =
      ": another program rewrote its header during the run; the file was "
      "left as that program left it";
  for (const bool on_server : {false, true}) {
    SCOPED_TRACE(on_server ? "a program on the server" : "another client");
    const std::vector<std::string> names =
        PutFrames(1, on_server ? "server-" : "other-");
    const std::string& name = names.front();
    const std::string theirs = testing::TypicalFits(0, ' ');
    std::map<std::string, int> reads_again;
    bool written = false;
    FakeUi ui;
    ui.before_run = [&] {
      faulty_.SetHook([&](testing::Operation op, const std::string& path) {
        // The second read again of the file is the check after its
        // flush.
        if (op == testing::Operation::kReadAgain && ++reads_again[path] == 2) {
          const int fd = ::open(
              (on_server ? OnServer(name) : Other(name)).c_str(), O_WRONLY);
          written = ::pwrite(fd, theirs.data(), theirs.size(), 0) ==
                        static_cast<ssize_t>(theirs.size()) &&
                    ::close(fd) == 0;
        }
        return testing::Fault{};
      });
    };
    RunBatch(faulty_, *folder_, names, "16", ui);
    faulty_.SetHook(nullptr);
    const std::string on_disk = ReadBytes(OnServer(name));
    if (!smb) {
      EXPECT_TRUE(written);
      EXPECT_EQ(testing::Refused(ui), name + rewritten);
      EXPECT_TRUE(on_disk == testing::TypicalFits());
    } else if (!on_server) {
      EXPECT_FALSE(written);
      EXPECT_EQ(testing::Refused(ui), "");
      EXPECT_TRUE(on_disk == Restamped(0));
    } else {
      EXPECT_TRUE(written);
      EXPECT_EQ(testing::Refused(ui), "");
      EXPECT_TRUE(on_disk == testing::TypicalFits());
    }
  }
}

// Another client, or a program on the server, writes a frame after the run
// opened it ahead of its turn (and took its stamp from its time), and
// before its write: the check before the write asks the server the frame's
// time, past this client's cache. On NFS the frame is named and left as
// that program left it. On SMB the run's lock makes the server refuse
// another client's write, and the frame is restamped; a program on the SMB
// server itself writes past the lock, and the ask of the time through the
// run's open file (whose client holds the frame's lease) is answered with
// the time the frame had when opened: the frame is restamped, and named by
// the check after the write, which looks at it by its name and finds its
// size changed.
TEST_F(ShareTest, AFrameWrittenElsewhereAfterItWasOpenedAheadIsLeftAsWritten) {
  const testing::ScopedTimeZone zone(testing::kObservedZone);
  const bool smb = IsSmb(share_);
  // Their write: kMore after the frame's end, or over its last bytes.
  const std::string kMore = "more";
  const auto theirs = [&](std::string bytes, bool append) {
    return append ? bytes + kMore
                  : bytes.replace(bytes.size() - kMore.size(), kMore.size(),
                                  kMore);
  };
  const struct {
    const char* where;
    bool on_server;
    bool append;
  } kCases[] = {
      {"another client appends", false, true},
      {"a program on the server appends", true, true},
      {"a program on the server writes over its end", true, false},
  };
  int round = 0;
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.where);
    const std::vector<std::string> names =
        PutFrames(3, "ahead" + std::to_string(round++) + "-");
    const std::string& name = names[1];
    const std::string path = c.on_server ? OnServer(name) : Other(name);
    bool written = false;
    struct timespec their_time {};
    FakeUi ui;
    ui.before_run = [&] {
      faulty_.SetHook([&](testing::Operation op, const std::string& read) {
        // The run's read of the header, just after it opened the frame.
        if (op == testing::Operation::kRead && read.ends_with(name) &&
            !written) {
          const int fd =
              ::open(path.c_str(), O_WRONLY | (c.append ? O_APPEND : 0));
          const auto end =
              static_cast<off_t>(testing::TypicalFits().size() - kMore.size());
          written =
              (c.append ? ::write(fd, kMore.data(), kMore.size())
                        : ::pwrite(fd, kMore.data(), kMore.size(), end)) ==
              static_cast<ssize_t>(kMore.size());
          written = ::close(fd) == 0 && written;
          their_time = ModifiedTime(OnServer(name));
        }
        return testing::Fault{};
      });
    };
    RunBatch(faulty_, *folder_, names, "16", ui);
    faulty_.SetHook(nullptr);
    for (const int i : {0, 2}) {
      EXPECT_TRUE(ReadBytes(OnServer(names[i])) == Restamped(i)) << names[i];
    }
    const std::string on_disk = ReadBytes(OnServer(name));
    if (smb && !c.on_server) {
      EXPECT_FALSE(written);
      EXPECT_EQ(testing::Refused(ui), "");
      EXPECT_TRUE(on_disk == Restamped(1));
    } else if (smb) {
      EXPECT_TRUE(written);
      EXPECT_EQ(testing::Refused(ui),
                c.append ? name +
                               ": another program wrote to the file during "
                               "the run (its size changed from 5760 to 5764 "
                               "bytes); its header holds the new stamp, but "
                               "its modification time is that program's"
                         : "");
      EXPECT_TRUE(on_disk == theirs(Restamped(1), c.append));
    } else {
      EXPECT_TRUE(written);
      EXPECT_EQ(testing::Refused(ui),
                name +
                    ": its modification time changed during the run, after "
                    "the stamp was made from it; nothing was changed");
      EXPECT_TRUE(on_disk == theirs(testing::TypicalFits(), c.append));
      EXPECT_TRUE(SameTime(ModifiedTime(OnServer(name)), their_time));
    }
  }
}

// The server stops, or its address goes away, in the middle of a run (as
// the fifth file is written, the next ones opened ahead of it). No file is
// reported restamped that is not whole on the server's disk. On a mount that
// gives up (cifs by default, NFS mounted soft), every file not restamped is
// named as waiting on a share that stopped answering, and left as it was. On a
// hard NFS mount the run waits, and once the server is back it completes. A cut
// address is tried only where the run waits: a mount that gives up takes
// minutes to give up on one (the note of the change has the figures). cifs
// gives up on a call it has sent, but a call that waits for the server's
// credits, when the server went with none left to this client, waits until
// the server is back: there too the run then completes, each file whole or
// as it was.
TEST_F(ShareTest, TheServerStopsDuringARun) {
  const testing::ScopedTimeZone zone(testing::kObservedZone);
  const bool hard = IsHardNfs(share_);
  std::vector<std::string> stops = {"stop"};
  if (hard) stops.push_back("cut");
  for (const std::string& stop : stops) {
    SCOPED_TRACE(stop);
    const std::string again = stop == "stop" ? "start" : "restore";
    const std::vector<std::string> names = PutFrames(8, stop + "-");
    std::vector<struct timespec> before;
    before.reserve(names.size());
    for (const std::string& name : names) {
      before.push_back(ModifiedTime(OnServer(name)));
    }
    std::atomic<bool> stopped{false};
    FakeUi ui;
    ui.before_run = [&] {
      faulty_.SetHook([&](testing::Operation op, const std::string& path) {
        if (op == testing::Operation::kWrite && path == names[4] &&
            !stopped.exchange(true)) {
          Tell(share_, stop);
        }
        return testing::Fault{};
      });
    };
    const auto started = std::chrono::steady_clock::now();
    std::future<void> run = std::async(std::launch::async, [&] {
      RunBatch(faulty_, *folder_, names, "16", ui);
    });
    if (hard) {
      // It waits for the server, however long; then goes on.
      EXPECT_EQ(run.wait_for(std::chrono::seconds(20)),
                std::future_status::timeout);
      EXPECT_TRUE(stopped);
      Tell(share_, again);
    }
    // cifs gives up in about a minute (62 s in every run in the guest).
    const bool waited = !hard && run.wait_for(std::chrono::minutes(3)) ==
                                     std::future_status::timeout;
    if (waited) {
      std::cout << share_.kind << ", " << stop
                << ": the run still waits on the share after 3 min; the "
                   "server starts again\n";
      Tell(share_, again);
    }
    run.wait();
    faulty_.SetHook(nullptr);
    if (!hard && !waited) Tell(share_, again);
    std::cout << share_.kind << ", " << stop << ": the run ended after "
              << std::chrono::duration_cast<std::chrono::seconds>(
                     std::chrono::steady_clock::now() - started)
                     .count()
              << " s\n";
    ASSERT_TRUE(ui.finished);
    ASSERT_EQ(ui.report.files.size(), names.size());
    for (std::size_t i = 0; i < names.size(); ++i) {
      SCOPED_TRACE(names[i]);
      const FileOutcome& file = ui.report.files[i];
      const std::string on_disk = ReadBytes(OnServer(names[i]));
      if (file.status.ok()) {
        EXPECT_TRUE(on_disk == Restamped(static_cast<int>(i)));
        EXPECT_FALSE(SameTime(ModifiedTime(OnServer(names[i])), before[i]));
        continue;
      }
      EXPECT_FALSE(hard);
      EXPECT_GE(i, 4u);  // those before it were done and settled
      if (!waited) {
        EXPECT_NE(testing::MessageOf(file.status)
                      .find(": the share stopped answering"),
                  std::string::npos)
            << testing::MessageOf(file.status);
      }
      EXPECT_TRUE(on_disk == (i % 3 == 2 ? testing::TwoPageFrame()
                                         : testing::TypicalFits()));
      EXPECT_TRUE(SameTime(ModifiedTime(OnServer(names[i])), before[i]));
    }
  }
}

}  // namespace
}  // namespace quorbel
