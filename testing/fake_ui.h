#pragma once

// The window's side of a run, for tests and the benchmark: the confirmation
// answered as told, the work done at once on the caller's thread, and a
// record of what the run showed.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "batch/batch.h"
#include "platform/posix_file_system.h"

namespace quorbel::testing {

class FakeUi : public UiPort {
 public:
  explicit FakeUi(bool answer = true) : answer_(answer) {}

  bool Confirm(const Plan& shown) override {
    events.push_back("confirm");
    plan = shown;
    if (answer_ && before_run) before_run();
    return answer_;
  }
  void ShowReport(const Report& shown) override {
    events.push_back("finish");
    report = shown;
    finished = true;
  }
  void SetBusy(bool on) override { events.push_back(on ? "busy" : "idle"); }
  void Work(Stage stage, std::size_t /*total*/, const Progress& /*progress*/,
            const std::function<void()>& work) override {
    events.push_back(stage == Stage::kPlanning ? "plan" : "restamp");
    work();
  }

  std::vector<std::string> events;  // in order: "busy", "plan", "idle", ...
  Plan plan;                        // the plan confirmed or not
  Report report;                    // what "Finish" reported
  bool finished = false;            // "Finish" was shown
  // Called once the run is confirmed, before it writes: the plan has read
  // every file by then.
  std::function<void()> before_run;

 private:
  bool answer_;
};

// Restamps the one file at `path` as a confirmed run does, by its name in
// its folder, subtracting `subtraction`: ok, or why it was not restamped.
inline Status RestampOne(const std::string& path,
                         std::string_view subtraction = "16") {
  const std::size_t slash = path.rfind('/');
  platform::PosixFileSystem files;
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
