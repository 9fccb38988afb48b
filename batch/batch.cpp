/*
 * Keeps the place a run has reached, and answers questions about a plan or report. One mutex
 * guards that place between the thread that sets it and the one that reads it; the answers are
 * worked out afresh from the lists at each call.
 */
#include "batch/batch.h"

#include <algorithm>
#include <iterator>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quorbel {

void Progress::Begin(std::string name, std::string path) {
  // Built before the lock is taken, so that a reader waits only for the move.
  At at{std::move(name), std::move(path), Clock::now()};
  const std::lock_guard lock(mutex_);
  at_ = std::move(at);
}

Progress::At Progress::at() const {
  const std::lock_guard lock(mutex_);
  // Copied under the lock, so name, path and time come from the same Begin.
  return at_;
}

std::vector<PlannedFile> Plan::ToRestamp() const {
  std::vector<PlannedFile> restamp;
  std::copy_if(files.begin(), files.end(), std::back_inserter(restamp),
               [](const PlannedFile& file) { return file.status.ok(); });
  return restamp;
}

namespace {

// The failures among `files` (planned or done), in list order.
template <typename Listed>
std::vector<Status> FailuresOf(const std::vector<Listed>& files) {
  std::vector<Status> refused;
  for (const Listed& file : files) {
    if (!file.status.ok()) refused.push_back(file.status);
  }
  return refused;
}

}  // namespace

std::vector<Status> Plan::Refused() const { return FailuresOf(files); }

std::optional<TimeReading> Plan::OtherReading() const {
  if (zoneless.empty()) return std::nullopt;
  // The first volume decides for all: if it is read by its writer's clock, UTC is offered,
  // whatever the later ones use.
  return zoneless.front().reading == TimeReading::kWritersClock
             ? TimeReading::kUtc
             : TimeReading::kWritersClock;
}

std::size_t Report::Restamped() const {
  return static_cast<std::size_t>(
      std::count_if(files.begin(), files.end(),
                    [](const FileOutcome& file) { return file.status.ok(); }));
}

std::vector<std::string> Report::Completed() const {
  std::vector<std::string> completed;
  for (const FileOutcome& file : files) {
    if (file.status.ok() && file.completed) completed.push_back(file.name);
  }
  return completed;
}

std::vector<Status> Report::Refused() const { return FailuresOf(files); }

}  // namespace quorbel
