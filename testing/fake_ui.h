#pragma once

// The window's side of a run, for tests and the benchmark: the plan and the
// restamp chained as the window chains them, on the caller's thread, the
// confirmation answered as told, and a record of what the run showed.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "batch/batch.h"
#include "filelist/filelist.h"
#include "platform/file_system.h"
#include "platform/system.h"

namespace quorbel::testing {

class FakeUi {
 public:
  explicit FakeUi(bool answer = true) : answer_(answer) {}

  bool Confirm(const Plan& shown) {
    events.push_back("confirm");
    plan = shown;
    if (answer_ && before_run) before_run();
    return answer_;
  }
  void ShowReport(const Report& shown) {
    events.push_back("finish");
    report = shown;
    finished = true;
  }

  std::vector<std::string> events;  // in order: "plan", "confirm", ...
  Plan plan;                        // the plan confirmed or not
  Report report;                    // what "Finish" reported
  bool finished = false;            // "Finish" was shown
  // Called once the run is confirmed, before it writes: the plan has read
  // every file by then.
  std::function<void()> before_run;
  // The machine the run is on: its zone stamps the files.
  const platform::System* system = &platform::DefaultSystem();
  // How the run reads the times of volumes that keep no zone, where the
  // user chose.
  std::optional<TimeReading> card_reading;

 private:
  bool answer_;
};

// The run after the confirmation, as the command line runs it: every
// processable name restamped in order, then "Finish" with the report.
inline void RunConfirmed(platform::FileSystem& files,
                         const platform::Folder& folder,
                         const std::vector<std::string>& names,
                         std::string_view subtraction_text, FakeUi& ui) {
  ui.events.push_back("restamp");
  Progress progress;
  ui.ShowReport(
      RestampNames({files, *ui.system, folder, ReadNames(names),
                    ReadSubtraction(subtraction_text), ui.card_reading},
                   progress));
}

// The run behind OK, as the window chains it: the plan, "Executed ?" over
// it, and on OK the restamp and "Finish".
inline void RunBatch(platform::FileSystem& files,
                     const platform::Folder& folder,
                     const std::vector<std::string>& names,
                     std::string_view subtraction_text, FakeUi& ui) {
  ui.events.push_back("plan");
  if (Progress progress;
      ui.Confirm(PlanRun({files, *ui.system, folder, ReadNames(names),
                          ReadSubtraction(subtraction_text), ui.card_reading},
                         progress))) {
    RunConfirmed(files, folder, names, subtraction_text, ui);
  }
}

// The run of the list box's text (one name per line), as OK takes it: a
// line that stands for no file name is refused before any plan.
inline Status RestampList(platform::FileSystem& files,
                          const platform::Folder& folder,
                          std::u16string_view list_text,
                          std::string_view subtraction_text, FakeUi& ui) {
  std::string bytes;
  if (Status mapped = ListTextToBytes(list_text, bytes); !mapped.ok()) {
    return mapped;
  }
  RunBatch(files, folder, CollectFileNames(bytes), subtraction_text, ui);
  return Status::Ok();
}

// Restamps the one file at `path` as a confirmed run does, by its name in
// its folder, subtracting `subtraction`: ok, or why it was not restamped.
inline Status RestampOne(const std::string& path,
                         std::string_view subtraction = "16") {
#ifdef _WIN32
  const std::size_t slash = path.find_last_of("/\\");
#else
  const std::size_t slash = path.rfind('/');
#endif
  platform::FileSystem& files = platform::DefaultFileSystem();
  std::unique_ptr<platform::Folder> folder;
  if (Status opened = files.OpenFolder(
          slash == std::string::npos ? "." : path.substr(0, slash + 1), folder);
      !opened.ok()) {
    return opened;
  }
  FakeUi ui;
  RunConfirmed(files, *folder,
               {slash == std::string::npos ? path : path.substr(slash + 1)},
               subtraction, ui);
  const std::vector<Status> refused = ui.report.Refused();
  return refused.empty() ? Status::Ok() : refused.front();
}

}  // namespace quorbel::testing
