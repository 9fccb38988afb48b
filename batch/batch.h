#pragma once

// The run behind the OK button: the plan of what it will write, one
// confirmation over that plan, then every listed name that ends like a FITS
// file is restamped, one file after another, and the run closes with
// "Finish" and its report: what it did, and every file it could not restamp
// and every name passed over, each with its reason. A file is restamped
// whole or left exactly as it was, its time included. A list of any length
// is run whole.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <iterator>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/status.h"
#include "filelist/names.h"
#include "header/stamp.h"
#include "header/subtraction.h"
#include "platform/file_system.h"
#include "platform/system.h"

namespace quorbel {

// The run's failures of a file whose header was written (see Code).
enum class RunCode {
  kNotFlushed,
  kTimeNotFlushed,
  kVolumeNotFlushed,
  kCount,
};
inline constexpr std::string_view kRunCodeNames[] = {
    "not-flushed", "time-not-flushed", "volume-not-flushed"};
static_assert(std::size(kRunCodeNames) ==
              static_cast<std::size_t>(RunCode::kCount));
inline constexpr CodeFamily kRunCodes{"run", kRunCodeNames};
constexpr const CodeFamily& FamilyOf(RunCode /*code*/) { return kRunCodes; }

// The facts of kNotFlushed: where `served`, the file itself was flushed, as
// a served file is, not its volume.
struct FlushFacts {
  bool served = false;
};

// How far a stage of a run is: the names it has done, and the file it is
// at now and since when, which a server that has stopped answering may
// hold up for long. The run tells on its own thread, and the window reads
// on its thread meanwhile.
class Progress {
 public:
  using Clock = std::chrono::steady_clock;
  // The file a run is at: its name in the list, and its path (as the
  // folder was opened, joined with the name) to tell the volume it is on.
  struct At {
    std::string name;
    std::string path;
    Clock::time_point since{};
  };

  void Advance() { done_.fetch_add(1, std::memory_order_relaxed); }
  std::size_t done() const { return done_.load(std::memory_order_relaxed); }

  // The run begins on the file `name` at `path`, or, with an empty name, on
  // no file in particular.
  void Begin(std::string name, std::string path);
  At at() const;

 private:
  std::atomic<std::size_t> done_{0};
  mutable std::mutex mutex_;
  At at_;  // guarded by mutex_
};

// The two stages of a run that go through every name.
enum class Stage {
  kPlanning,    // reading each header and time, writing nothing
  kRestamping,  // after the confirmation
};

// A listed name as the plan sees it: a file it will restamp, what its
// header holds now and the stamp it will get; or why it will not.
struct PlannedFile {
  std::string name;
  Status status = Status::Ok();  // ok: it will be restamped
  RecordedTime recorded{};
  Stamp stamp{};
  bool completing = false;  // a restamp of it was cut short, and is
                            // completed
};

// A volume of the plan's files whose times keep no zone (a FAT or exFAT
// card), and how the run reads them.
struct ZonelessVolume {
  platform::VolumeId id;
  std::string name;         // as a user knows it: where it is mounted, its
                            // drive
  std::string file_system;  // "FAT", "FAT32", "exFAT"
  platform::VolumeClock clock = platform::VolumeClock::kWallClock;
  TimeReading reading = TimeReading::kWritersClock;
  // Its first file the run will restamp, and that file's stamp.
  std::string example;
  Stamp example_stamp{};
};

// What a run will do, predicted from the headers and times as they are
// before it, with nothing written. The run itself decides again, file by
// file, from what it reads then.
struct Plan {
  // Every listed name but blank lines, in list order.
  std::vector<PlannedFile> files;
  Subtraction subtraction;
  std::string folder;  // the folder the names are in, as it was opened
  std::string zone;    // the machine's time zone, whose local time stamps are
  // The zone's offsets from UTC at the stamps, each once, in the order met;
  // at the present moment where no file will be restamped.
  std::vector<std::chrono::seconds> offsets;
  // How the times of volumes that keep no zone are read: each kind's own
  // default where none was chosen (DefaultReading); and those volumes of
  // the files it will restamp, in the order met.
  std::optional<TimeReading> card_reading;
  std::vector<ZonelessVolume> zoneless;
  // The folder's frames that the list leaves out by their ending and does
  // not name, where the order asked (LeftOutNames), in list order.
  std::vector<std::string> left_out;

  // The files it will restamp, in list order.
  std::vector<PlannedFile> ToRestamp() const;
  // The names it will not restamp, each with why, in list order.
  std::vector<Status> Refused() const;
  // The reading a user may choose instead, for every volume that keeps no
  // zone: the other one than its first such volume's now; none where it
  // has no such volume.
  std::optional<TimeReading> OtherReading() const;
};

// What became of one listed name.
struct FileOutcome {
  std::string name;
  Status status = Status::Ok();  // ok: restamped
  Stamp stamp{};                 // the stamp it got, where restamped
  bool completed = false;  // restamped by completing a restamp a crash had cut
                           // short
};

// What a run did.
struct Report {
  // Every listed name but blank lines, in list order.
  std::vector<FileOutcome> files;

  // The files restamped whole, those completed among them.
  std::size_t Restamped() const;
  // The files restamped by completing a restamp a crash had cut short.
  std::vector<std::string> Completed() const;
  // Every listed name not restamped, each with why, in list order.
  std::vector<Status> Refused() const;
};

// What a run is over: the names of the list, of files in `folder` (or
// paths) of `files`, on the machine `system`, all of which outlive the run;
// the seconds to subtract; and how the times of volumes that keep no zone
// are read (each kind's own default where none is chosen). Where
// `left_out` is asked, the plan names the folder's frames that its list
// leaves out by their ending (the window's, whose list is the folder's).
struct RunOrder {
  platform::FileSystem& files;
  const platform::System& system;
  const platform::Folder& folder;
  std::vector<ListedName> names;
  Subtraction subtraction;
  std::optional<TimeReading> card_reading;
  bool left_out = false;
};

// The two stages of a run, for the window and the command line to chain:
// the plan, shown for confirmation, then the restamp, whose report "Finish"
// shows. Each blocks until it is done, touches no window, and may run on a
// thread of its own, telling `progress` of each name as it goes; nothing
// cancels it.

// Reads every header and time as the restamp will, and writes nothing: no
// byte, no time set, no flush. What the run would do now, in the time zone
// of its system.
Plan PlanRun(const RunOrder& order, Progress& progress);

// Restamps every processable name, in order, and returns once everything
// written is on its storage: what became of every name. The times of
// volumes that keep no zone are read as the plan read them (the plan's
// `card_reading`).
Report RestampNames(const RunOrder& order, Progress& progress);

}  // namespace quorbel
