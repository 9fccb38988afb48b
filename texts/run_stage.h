#pragma once

// A stage of a run (the plan, or the restamp) worked on a thread of its
// own, while the thread that started it tells the user how far it is: the
// window in its progress dialog, quorbel-restamp on the standard error.
// Both chain the stages alike through this; nothing here knows a widget.

#include <QString>
#include <chrono>
#include <cstddef>
#include <exception>
#include <functional>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "batch/batch.h"
#include "platform/file_system.h"
#include "platform/system.h"
#include "texts/run_texts.h"

namespace quorbel {

class RunStage {
 public:
  // Starts the stage `stage` of the run `order` (batch.h), which outlives
  // it. `on_end`, where given, is called on the stage's own thread once what
  // the stage found can be taken: a window posts itself word of it there.
  RunStage(const RunOrder& order, Stage stage,
           std::function<void()> on_end = nullptr);
  // Waits for the stage to end: the files being written are written to
  // their end.
  ~RunStage();
  RunStage(const RunStage&) = delete;
  RunStage& operator=(const RunStage&) = delete;

  Stage stage() const { return stage_; }

  // True once the stage has ended, waiting up to `wait` for it.
  bool Ended(std::chrono::milliseconds wait = std::chrono::milliseconds(0));

  // How far the stage is now: the names done, the path of the file it is
  // at, and what to say of that file where the stage has waited on it a
  // few seconds (empty until then).
  struct Told {
    std::size_t done = 0;
    std::string path;
    QString waiting;
  };
  Told Tell();

  // Once ended: what the stage found, the plan or the report; what the
  // stage threw is thrown here.
  Plan Planned();
  Report Reported();

 private:
  void Rethrow();

  const Stage stage_;
  Progress progress_;
  WaitTeller waiting_;
  Plan plan_;
  Report report_;
  std::exception_ptr failure_;
  std::future<void> ended_;
  std::thread thread_;
};

}  // namespace quorbel
