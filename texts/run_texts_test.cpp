#include "texts/run_texts.h"

#include <gtest/gtest.h>

#include <QString>
#include <chrono>
#include <string>
#include <vector>

#include "batch/batch.h"

namespace quorbel {
namespace {

using std::chrono::seconds;

// The progress asks a hundred times a second what the run waits on. The
// volume of a waiting file is looked up once for that file, and not at all
// while no file has waited long; each file that waits is looked up anew.
TEST(WaitTellerTest, LooksUpTheVolumeOncePerWaitingFile) {
  std::vector<std::string> looked_up;
  WaitTeller teller([&](const std::string& path) {
    looked_up.push_back(path);
    return path.starts_with("/nas/") ? std::string("nas:/frames")
                                     : std::string();
  });
  const Progress::Clock::time_point since{};
  const Progress::At near{"m51.fit", "/nas/m51.fit", since};
  for (int tick = 0; tick < 400; ++tick) {
    teller.Text(near, since + seconds(1));
  }
  EXPECT_TRUE(looked_up.empty());
  QString said;
  for (int tick = 0; tick < 400; ++tick) {
    said = teller.Text(near, since + seconds(12));
  }
  EXPECT_EQ(said,
            "Waiting 12 s for m51.fit on nas:/frames, which does not "
            "answer");
  const Progress::At far{"m42.fit", "/far/m42.fit", since + seconds(12)};
  for (int tick = 0; tick < 400; ++tick) {
    said = teller.Text(far, since + seconds(20));
  }
  EXPECT_EQ(said, "Waiting 8 s for m42.fit, whose volume does not answer");
  EXPECT_EQ(looked_up,
            (std::vector<std::string>{"/nas/m51.fit", "/far/m42.fit"}));
  // No file at all: the run is between files.
  EXPECT_TRUE(teller.Text({}, since + seconds(30)).isEmpty());
}

}  // namespace
}  // namespace quorbel
