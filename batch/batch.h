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
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "base/status.h"
#include "header/stamp.h"
#include "platform/file_system.h"

namespace quorbel {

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

  // The run begins on the file `name` in the folder `folder` (a path), or,
  // with an empty name, on no file in particular.
  void Begin(const std::string& folder, const std::string& name);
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
  HeldTime held{};
  Stamp stamp{};
  bool completing = false;  // a restamp of it was cut short, and is
                            // completed
};

// What a run will do, predicted from the headers and times as they are
// before it, with nothing written. The run itself decides again, file by
// file, from what it reads then.
struct Plan {
  // Every listed name but blank lines, in list order.
  std::vector<PlannedFile> files;
  std::string subtraction_text;  // as typed
  double subtract_seconds = 0;   // as it will be used
  // False when the text starts with no number, so that 0 is subtracted.
  bool subtraction_is_number = true;
  std::string folder;  // the folder the names are in, as it was opened
  std::string zone;    // the machine's time zone, whose local time stamps are
  // The zone's offsets from UTC at the stamps, each once, in the order met;
  // at the present moment where no file will be restamped.
  std::vector<std::chrono::seconds> offsets;

  // The files it will restamp, in list order.
  std::vector<PlannedFile> ToRestamp() const;
  // The names it will not restamp, each with why, in list order.
  std::vector<Status> Refused() const;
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

// The window operations a run needs.
class UiPort {
 public:
  virtual ~UiPort() = default;
  // A modal question "Executed ?" over `plan`, with OK and Cancel; true only
  // for OK.
  virtual bool Confirm(const Plan& plan) = 0;
  // A modal message "Finish" with `report`, and one OK button.
  virtual void ShowReport(const Report& report) = 0;
  // The wait pointer over the window, or the normal pointer.
  virtual void SetBusy(bool on) = 0;
  // Runs `work` to its end. Meanwhile the window goes on painting and, when
  // it takes a while, shows `progress` of the `total` names of `stage`; the
  // user's input stays blocked, and nothing cancels `work`. `work` touches
  // no window, so it may run on a thread of its own.
  virtual void Work(Stage stage, std::size_t total, const Progress& progress,
                    const std::function<void()>& work) = 0;
};

// Plans the run over `names`, the names of files in `folder` (or paths),
// which `files` opened and opens them in, with the subtraction read from
// `subtraction_text`, asks "Executed ?" over the plan; on OK restamps every
// processable name in order, then shows "Finish" with the report.
void RunBatch(platform::FileSystem& files, const platform::Folder& folder,
              const std::vector<std::string>& names,
              std::string_view subtraction_text, UiPort& ui);

// The run of RunBatch once it is confirmed, for a caller whose confirmation
// is given before (a command line): no plan, no question; every
// processable name restamped in order, then "Finish" with the report.
void RunConfirmed(platform::FileSystem& files, const platform::Folder& folder,
                  const std::vector<std::string>& names,
                  std::string_view subtraction_text, UiPort& ui);

// What OK does with the list box's text (one name per line, each byte of a
// name that is not UTF-8 held as ToListText gives it): takes its names, as
// many as it holds, and runs the batch over them. A line that stands for no
// file name is refused before any confirmation, with its reason and what to
// do about it, and no file is touched. The names are of files in `folder`
// of `files`.
Status RestampList(platform::FileSystem& files, const platform::Folder& folder,
                   std::u16string_view list_text,
                   std::string_view subtraction_text, UiPort& ui);

}  // namespace quorbel
