/*
 * Works a stage on its own thread and hands what it finds to the thread that asks. The worker
 * stores a plan, a report or the exception thrown, then fulfils a promise; Planned and Reported
 * wait on its future before they touch those members. Meanwhile Tell reads the shared progress.
 */
#include "texts/run_stage.h"

#include <utility>

namespace quorbel {

RunStage::RunStage(const RunOrder& order, Stage stage,
                   std::function<void()> on_end)
    : stage_(stage),
      waiting_([&system = order.system](const std::string& path) {
        return system.VolumeSourceOf(path);
      }) {
  std::promise<void> ended;
  ended_ = ended.get_future();
  thread_ = std::thread([this, &order, ended = std::move(ended),
                         on_end = std::move(on_end)]() mutable {
    try {
      if (stage_ == Stage::kPlanning) {
        plan_ = PlanRun(order, progress_);
      } else {
        report_ = RestampNames(order, progress_);
      }
    } catch (...) {
      failure_ = std::current_exception();
    }
    // Fulfilled before on_end runs, so a callback that takes the result does not wait on itself.
    ended.set_value();
    if (on_end) on_end();
  });
}

RunStage::~RunStage() { thread_.join(); }

bool RunStage::Ended(std::chrono::milliseconds wait) {
  return ended_.wait_for(wait) == std::future_status::ready;
}

RunStage::Told RunStage::Tell() {
  Progress::At at = progress_.at();
  QString waiting = waiting_.Text(at, Progress::Clock::now());
  return {progress_.done(), std::move(at.path), std::move(waiting)};
}

void RunStage::Rethrow() {
  ended_.wait();
  if (failure_) std::rethrow_exception(failure_);
}

Plan RunStage::Planned() {
  Rethrow();
  // Moved out, so the plan can be taken once.
  return std::move(plan_);
}

Report RunStage::Reported() {
  Rethrow();
  return std::move(report_);
}

}  // namespace quorbel
