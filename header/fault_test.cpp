// Files that fail part-way through a run: each is either restamped correctly
// or left as it was and named in the report, and every other file of the run
// is restamped.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <string>
#include <vector>

#include "header/batch.h"
#include "platform/fault_injection.h"
#include "testing/temp_folder.h"

namespace quorbel {
namespace {

using platform::Fault;
using platform::Operation;
using testing::Card;
using testing::ReadBytes;
using testing::SetModifiedLocal;
using testing::TempFolder;

// Answers yes so that RunBatch goes on, and keeps the closing text, which names the refused files.
class LastMessage : public UiPort {
 public:
  bool Confirm(const std::string&) override { return true; }
  void ShowMessage(const std::string& text) override { message = text; }
  void SetBusy(bool) override {}
  std::string message;
};

const std::string kHeader =
    Card("SIMPLE  =                    T") + Card("TIME-OBS= '01:02:03'") +
    Card("DATE-OBS= '1999-01-01'") + Card("END") +
    std::string(2880 - 320, ' ') + std::string(800, 'd');
// The file time 21:40:30 less 16 seconds gives 21:40:14. The substring from 240, past three cards
// of 80 bytes, keeps the END card, padding and data.
const std::string kRestamped =
    Card("SIMPLE  =                    T") +
    Card("UT      = '21:40:14'           / TIME OF START (ASSUMES PC CLOCK)") +
    Card("DATE-OBS= '2011/11/20'         / DATE OF START (ASSUMES PC CLOCK)") +
    kHeader.substr(240);

class FaultTest : public ::testing::Test {
 protected:
  // The hook refers to locals of RunWithFault, so it must not outlive that call, even one left by
  // an exception.
  void TearDown() override { platform::SetFaultHook(nullptr); }

  // Runs the batch over good.fit, bad.fit and last.fit, striking bad.fit's
  // operation `operation` with each of `faults` in turn, `before` run first.
  std::string RunWithFault(Operation operation, std::vector<Fault> faults,
                           const std::function<void()>& before = {}) {
    // Written afresh on each call, since a test may call twice and a file that already holds a
    // stamp is refused.
    for (const char* name : {"good.fit", "bad.fit", "last.fit"}) {
      SetModifiedLocal(folder_.Write(name, kHeader), 2011, 11, 20, 21, 40, 30);
    }
    const std::string bad = folder_.Path("bad.fit");
    std::size_t struck = 0;
    // Once the faults are used up, later operations get an empty Fault: after a single write
    // fault, the write that puts the old header back goes through.
    platform::SetFaultHook([&](Operation op, const std::string& path) {
      if (op != operation || path != bad || struck == faults.size()) {
        return Fault{};
      }
      if (before) before();
      return faults[struck++];
    });
    LastMessage ui;
    RunBatch({folder_.Path("good.fit"), bad, folder_.Path("last.fit")}, "16",
             ui);
    platform::SetFaultHook(nullptr);
    // Without this, a fault that was never reached could go unnoticed.
    EXPECT_EQ(struck, faults.size());
    EXPECT_TRUE(ReadBytes(folder_.Path("good.fit")) == kRestamped);
    EXPECT_TRUE(ReadBytes(folder_.Path("last.fit")) == kRestamped);
    return ui.message;
  }

  // Holds a single refusal line, so a match also shows that no other file was refused.
  std::string Report(const std::string& reason) {
    return "Finish\n" + folder_.Path("bad.fit") + ": " + reason;
  }

  TempFolder folder_;
};

TEST_F(FaultTest, FailedOpenOrReadLeavesTheFileUntouched) {
  // After the failed open, Run::Restamp reads the header by name; it finds cards, so the open's
  // reason is reported.
  EXPECT_EQ(RunWithFault(Operation::kOpen, {{EACCES, 0}}),
            Report("Permission denied"));
  EXPECT_TRUE(ReadBytes(folder_.Path("bad.fit")) == kHeader);

  EXPECT_EQ(RunWithFault(Operation::kRead, {{EIO, 1000}}),
            Report("Input/output error"));
  EXPECT_TRUE(ReadBytes(folder_.Path("bad.fit")) == kHeader);
}

TEST_F(FaultTest, WriteFailingHalfWayPutsTheOldHeaderBack) {
  EXPECT_EQ(
      RunWithFault(Operation::kWrite, {{EIO, 120}}),
      Report("Input/output error; the header was written back as it was"));
  EXPECT_TRUE(ReadBytes(folder_.Path("bad.fit")) == kHeader);
}

TEST_F(FaultTest, WriteThatCannotBeUndoneSaysSo) {
  EXPECT_EQ(RunWithFault(Operation::kWrite, {{EIO, 120}, {EIO, 0}}),
            Report("Input/output error; the header could not be written back "
                   "and may be partly rewritten (Input/output error)"));
  // Only what the failing write got through has changed, and the length not.
  const std::string now = ReadBytes(folder_.Path("bad.fit"));
  // Fatal, because substr(120) below throws on a shorter file. Byte 120 lies 40 columns into the
  // second card.
  ASSERT_EQ(now.size(), kHeader.size());
  EXPECT_EQ(now.substr(0, 120), kRestamped.substr(0, 120));
  EXPECT_TRUE(now.substr(120) == kHeader.substr(120));
}

// good.fit, written first on the volume, stays open for the final flush; bad.fit is closed in
// Run::Done, which reports the failure.
TEST_F(FaultTest, FailureAtCloseIsReported) {
  EXPECT_EQ(RunWithFault(Operation::kClose, {{EIO, 0}}),
            Report("Input/output error"));
}

TEST_F(FaultTest, FileThatShrankBeforeTheWriteIsNeverLengthened) {
  // Another program cuts the file down just before the write.
  const std::string bad = folder_.Path("bad.fit");
  // This fault carries no error and only times the cut. At 160 bytes two of the four cards remain,
  // so writing the third would lengthen the file.
  const std::string message = RunWithFault(Operation::kSize, {{0, 0}}, [&] {
    EXPECT_EQ(::truncate(bad.c_str(), 160), 0);
  });
  EXPECT_EQ(
      message,
      Report("the file shrank after its header was read; nothing was written"));
  EXPECT_EQ(ReadBytes(bad), kHeader.substr(0, 160));
}

}  // namespace
}  // namespace quorbel
