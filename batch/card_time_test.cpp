// Frames on FAT32 and exFAT cards, their entries written as a Windows PC, a
// camera and Linux write them, mounted with the options the desktop
// (udisks2) mounts removable media with: each is planned and restamped at
// the wall time its writer stored, less the subtraction, by its kind's
// default reading or by the other one; and a frame only read, or refused,
// keeps its directory entry byte for byte. Needs root, a loop device and the
// kernel's vfat and exfat (Debian 12's kernel, in the test guest); skipped
// elsewhere.

#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "batch/batch.h"
#include "filelist/names.h"
#include "testing/card_image.h"
#include "testing/fits.h"
#include "testing/temp_folder.h"
#include "testing/time_zone.h"
#include "testing/words.h"

namespace quorbel {
namespace {

using namespace std::chrono;
using testing::CardKind;
using testing::TempFolder;

// A card's image and where it is mounted, as udisks2 mounts it for the
// user who plugged it in (here root, who runs the tests).
class Card {
 public:
  Card(const TempFolder& folder, CardKind kind)
      : kind_(kind),
        image_(folder.Path("card.img")),
        point_(folder.Path("card")) {
    const std::string make =
        "truncate -s 64M '" + image_ + "' && " +
        (kind == CardKind::kFat32 ? "mkfs.vfat -F 32 " : "mkfs.exfat ") + "'" +
        image_ + "' >/dev/null 2>&1 && mkdir '" + point_ + "'";
    made_ = ::geteuid() == 0 && std::system(make.c_str()) == 0 && Mount();
  }
  ~Card() {
    if (mounted_) Unmount();
  }
  Card(const Card&) = delete;
  Card& operator=(const Card&) = delete;

  bool made() const { return made_; }
  CardKind kind() const { return kind_; }
  const std::string& image() const { return image_; }
  const std::string& point() const { return point_; }

  bool Mount() {
    const std::string options =
        kind_ == CardKind::kFat32
            ? "uid=0,gid=0,shortname=mixed,utf8=1,showexec,flush"
            : "uid=0,gid=0,iocharset=utf8,errors=remount-ro";
    const std::string command = std::string("mount -t ") +
                                (kind_ == CardKind::kFat32 ? "vfat" : "exfat") +
                                " -o loop," + options +
                                ",nosuid,nodev,relatime '" + image_ + "' '" +
                                point_ + "' >/dev/null 2>&1";
    mounted_ = std::system(command.c_str()) == 0;
    return mounted_;
  }
  void Unmount() {
    const std::string command = "umount '" + point_ + "'";
    EXPECT_EQ(std::system(command.c_str()), 0);
    mounted_ = false;
  }

 private:
  CardKind kind_;
  std::string image_;
  std::string point_;
  bool made_ = false;
  bool mounted_ = false;
};

// The kernel's time zone (sys_tz), set for the life of the object as a
// machine whose hardware clock keeps local time sets it at boot, then put
// back. The first setting since boot also moves the clock by the zone
// where one is set: it is made with none first.
class KernelZone {
 public:
  explicit KernelZone(int minutes_west) {
    ::syscall(SYS_gettimeofday, nullptr, &before_);
    struct timezone none {};
    ::syscall(SYS_settimeofday, nullptr, &none);
    struct timezone zone {};
    zone.tz_minuteswest = minutes_west;
    set_ = ::syscall(SYS_settimeofday, nullptr, &zone) == 0;
  }
  ~KernelZone() { ::syscall(SYS_settimeofday, nullptr, &before_); }
  KernelZone(const KernelZone&) = delete;
  KernelZone& operator=(const KernelZone&) = delete;
  bool set() const { return set_; }

 private:
  struct timezone before_ {};
  bool set_ = false;
};

// A frame as a writer leaves it: its name, the wall clock it stores, and on
// exFAT the offset from UTC it marks, if any.
struct Written {
  std::string name;
  local_seconds fields;
  std::optional<minutes> offset;
};

// A night: the machine's zone, the wall time each frame was written at on
// the writer's clock, and that zone's offset from UTC then.
struct Night {
  const char* what;
  const char* zone;
  local_seconds wall;
  minutes offset;
  int kernel_minutes_west;  // sys_tz
};

local_seconds Wall(int y, unsigned m, unsigned d, int hh, int mm, int ss) {
  return local_days{year{y} / month{m} / day{d}} + hours{hh} + minutes{mm} +
         seconds{ss};
}

std::string Shown(local_seconds time) {
  const local_days day = floor<days>(time);
  const year_month_day date{day};
  const hh_mm_ss<seconds> clock{time - day};
  char text[64];
  std::snprintf(text, sizeof text, "%04d/%02u/%02u %02ld:%02ld:%02ld",
                static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()),
                static_cast<unsigned>(date.day()),
                static_cast<long>(clock.hours().count()),
                static_cast<long>(clock.minutes().count()),
                static_cast<long>(clock.seconds().count()));
  return text;
}

std::string Shown(const Stamp& stamp) {
  return Shown(local_days{stamp.date} + stamp.time.to_duration());
}

// The frame's entries as they stand, read from the unmounted image.
std::map<std::string, std::string> Entries(const Card& card,
                                           const std::vector<Written>& all) {
  std::map<std::string, std::string> entries;
  for (const Written& frame : all) {
    entries[frame.name] =
        testing::CardEntry(card.image(), card.kind(), frame.name);
    EXPECT_FALSE(entries[frame.name].empty()) << frame.name;
  }
  return entries;
}

// What quorbel-restamp said, run in `folder` under `locale`.
struct Said {
  std::string out;
  std::string err;
};
Said RunRestamp(const std::string& folder, const std::string& locale,
                const std::string& arguments) {
  TempFolder streams;
  const std::string command = "cd '" + folder + "' && env LC_ALL=" + locale +
                              " LANGUAGE= '" + std::getenv("QUORBEL_RESTAMP") +
                              "' " + arguments + " >'" + streams.Path("out") +
                              "' 2>'" + streams.Path("err") + "'";
  static_cast<void>(std::system(command.c_str()));
  return {testing::ReadBytes(streams.Path("out")),
          testing::ReadBytes(streams.Path("err"))};
}

// How a dry run of quorbel-restamp with `option` names the card's reading,
// in English and in Japanese, before and after its first frame's stamp.
struct DryRunSays {
  const char* option;
  const char* english;
  const char* japanese;
};

// On `card`: `right` frames are right by the card kind's default reading,
// `other` ones by the other reading, and `refused.fit` takes no stamp. Each
// planned (by the run's plan and by quorbel-restamp's dry run, where the
// test is told where it is, as the test guest tells it) and restamped at
// the night's wall time less 16 s; the entries of frames only read, or
// refused, unchanged.
void ExpectNight(Card& card, const Night& night,
                 const std::vector<Written>& right,
                 const std::vector<Written>& other, TimeReading other_reading,
                 const DryRunSays& dry_run) {
  std::vector<Written> all = right;
  all.insert(all.end(), other.begin(), other.end());
  all.push_back({"refused.fit", night.wall, night.offset});
  const std::string refused = testing::Card("SIMPLE  =                    T") +
                              testing::Card("DATE-OBS= '1999-01-01'") +
                              testing::Card("END");
  for (const Written& frame : all) {
    std::ofstream(card.point() + "/" + frame.name, std::ios::binary)
        << (frame.name == "refused.fit" ? refused : testing::TypicalFits());
  }
  card.Unmount();
  for (const Written& frame : all) {
    ASSERT_TRUE(testing::SetCardTime(card.image(), card.kind(), frame.name,
                                     frame.fields, frame.offset))
        << frame.name;
  }
  const std::map<std::string, std::string> before = Entries(card, all);
  const std::string wanted = Shown(night.wall - seconds{16});
  const auto names = [](const std::vector<Written>& frames) {
    std::vector<std::string> listed;
    listed.reserve(frames.size());
    for (const Written& frame : frames) listed.push_back(frame.name);
    return listed;
  };

  // The plan, with each reading: it reads every frame and writes nothing.
  ASSERT_TRUE(card.Mount());
  platform::FileSystem& files = testing::MachineFiles();
  const platform::System& system = platform::DefaultSystem();
  {
    std::unique_ptr<platform::Folder> folder;
    ASSERT_TRUE(files.OpenFolder(card.point(), folder).ok());
    for (const std::optional<TimeReading> reading :
         {std::optional<TimeReading>{}, std::optional{other_reading}}) {
      Progress progress;
      const Plan plan = PlanRun({files, system, *folder, ReadNames(names(all)),
                                 ReadSubtraction("16"), reading},
                                progress);
      ASSERT_EQ(plan.zoneless.size(), 1u);
      EXPECT_EQ(plan.zoneless[0].name, card.point());
      // The frames this reading is right for.
      const std::vector<std::string> checked = names(reading ? other : right);
      for (const PlannedFile& file : plan.files) {
        if (file.name == "refused.fit") {
          EXPECT_FALSE(file.status.ok());
        } else if (std::find(checked.begin(), checked.end(), file.name) !=
                   checked.end()) {
          EXPECT_TRUE(file.status.ok()) << file.name;
          EXPECT_EQ(Shown(file.stamp), wanted) << file.name;
        }
      }
    }
  }
  if (std::getenv("QUORBEL_RESTAMP") != nullptr) {
    const std::string args =
        std::string("--dry-run ") + dry_run.option + " " + other[0].name;
    const Said english = RunRestamp(card.point(), "C.UTF-8", args);
    EXPECT_EQ(english.out, "would-restamp\t" + other[0].name +
                               "\t1999-01-01 01:02:03\t" + wanted + "\n");
    const std::string line =
        card.point() + dry_run.english + other[0].name + ": " + wanted + ")";
    EXPECT_NE(english.err.find(line), std::string::npos) << english.err;
    const Said japanese = RunRestamp(card.point(), "ja_JP.UTF-8", args);
    EXPECT_NE(japanese.err.find(card.point() + dry_run.japanese +
                                other[0].name + ": " + wanted + "）"),
              std::string::npos)
        << japanese.err;
  }
  card.Unmount();
  EXPECT_EQ(Entries(card, all), before) << "after the plans";

  // The runs: the right frames and the refused one by the default, the
  // others by the other reading.
  ASSERT_TRUE(card.Mount());
  {
    std::unique_ptr<platform::Folder> folder;
    ASSERT_TRUE(files.OpenFolder(card.point(), folder).ok());
    std::vector<std::string> first = names(right);
    first.push_back("refused.fit");
    for (const auto& [listed, reading] :
         {std::pair{first, std::optional<TimeReading>{}},
          std::pair{names(other), std::optional{other_reading}}}) {
      Progress progress;
      const Report report =
          RestampNames({files, system, *folder, ReadNames(listed),
                        ReadSubtraction("16"), reading},
                       progress);
      for (const FileOutcome& file : report.files) {
        if (file.name == "refused.fit") {
          EXPECT_FALSE(file.status.ok());
          continue;
        }
        EXPECT_TRUE(file.status.ok())
            << file.name << ": " << testing::MessageOf(file.status);
        EXPECT_EQ(Shown(file.stamp), wanted) << file.name;
        EXPECT_TRUE(
            testing::ReadBytes(card.point() + "/" + file.name) ==
            testing::RestampedFits(wanted.substr(0, 10), wanted.substr(11)))
            << file.name;
      }
    }
  }
  card.Unmount();
  EXPECT_EQ(testing::CardEntry(card.image(), card.kind(), "refused.fit"),
            before.at("refused.fit"))
      << "after a run that refused it";
  ASSERT_TRUE(card.Mount());
}

const Night kNights[] = {
    {"Tokyo", "Asia/Tokyo", Wall(2024, 7, 10, 21, 40, 30), minutes{540}, 0},
    {"Tokyo, the hardware clock on local time", "Asia/Tokyo",
     Wall(2024, 7, 10, 21, 40, 30), minutes{540}, -540},
    {"New York, July", "America/New_York", Wall(2024, 7, 10, 21, 40, 30),
     minutes{-240}, 0},
    {"New York, January", "America/New_York", Wall(2024, 1, 10, 21, 40, 30),
     minutes{-300}, 0},
    {"New York, the day its clocks went forward", "America/New_York",
     Wall(2024, 3, 10, 21, 40, 30), minutes{-240}, 0},
};

// Each night on a card of `kind` of its own, in the night's zone, mounted
// once the kernel's zone is set (the kernel reads sys_tz as it reads an
// entry), then `check`ed.
void ForEachNight(CardKind kind,
                  const std::function<void(Card&, const Night&)>& check) {
  for (const Night& night : kNights) {
    SCOPED_TRACE(night.what);
    const testing::ScopedTimeZone zone(night.zone);
    TempFolder folder;
    Card card(folder, kind);
    if (!card.made())
      GTEST_SKIP() << "needs root and the kernel's vfat and exfat";
    const KernelZone kernel(night.kernel_minutes_west);
    ASSERT_TRUE(kernel.set());
    card.Unmount();
    ASSERT_TRUE(card.Mount());
    check(card, night);
  }
}

// FAT32: a Windows PC's or a camera's frame holds the wall clock, read so
// by default; Linux's holds UTC, read so when chosen.
TEST(CardTimeTest, Fat32IsStampedFromItsWritersClock) {
  ForEachNight(CardKind::kFat32, [](Card& card, const Night& night) {
    ExpectNight(card, night, {{"pc.fit", night.wall, {}}},
                {{"linux.fit", night.wall - night.offset, {}}},
                TimeReading::kUtc,
                {"--card-times=utc",
                 " (FAT) keeps no time zone: its times are read as UTC, as "
                 "Linux writes them (",
                 "（FAT）はタイムゾーンを持ちません。時刻は、Linux "
                 "が書き込むとおり UTC として読みます（"});
  });
}

// exFAT: Windows' frame holds the wall clock and its offset, read right as
// the system's UTC by default; a camera's holds no offset, read right as
// its clock when chosen.
TEST(CardTimeTest, ExfatIsStampedFromUtcOrItsWritersClock) {
  ForEachNight(CardKind::kExfat, [](Card& card, const Night& night) {
    ExpectNight(card, night, {{"windows.fit", night.wall, night.offset}},
                {{"camera.fit", night.wall, {}}}, TimeReading::kWritersClock,
                {"--card-times=writer",
                 " (exFAT): its times are read as the clock of the camera "
                 "that wrote them, with no offset from UTC (",
                 "（exFAT）: 時刻は、UTC との時差なしに、"
                 "書き込んだカメラの時計の時刻として読みます（"});
  });
}

}  // namespace
}  // namespace quorbel
