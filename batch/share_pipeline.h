#pragma once

// The threads of a run on a share, which overlap a server's round trips
// with the write: one opens and reads the next names of the list ahead of
// the one written; behind it, one checks each file its durable write
// restamped, and one closes the restamped files.

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "batch/bounded_queue.h"
#include "batch/file_stamp.h"
#include "filelist/names.h"
#include "platform/file_system.h"

namespace quorbel {

// How many names of a share's list a run opens and reads ahead of the one
// it writes, each an open file holding its lock. Two keep the round trips
// of the next files overlapped with the write; more made the server write
// more (a read of a frame ahead moves its access time, which then goes
// with another frame's commit) and no faster.
inline constexpr std::size_t kOpenedAhead = 2;

// Work on a run's files on a share that the next file's write need not
// wait on, done behind the run on a thread of its own, one file at a time
// in the order handed on: each call of it costs a round trip to the server.
// Without a thread, each file is done as it is handed on.
template <typename Item>
class BehindRun {
 public:
  // Does `work` to each item handed on, holding at most `waiting` of them
  // not yet begun.
  BehindRun(std::function<void(Item)> work, bool threaded, std::size_t waiting)
      : work_(std::move(work)), waiting_(waiting) {
    if (threaded) thread_ = std::thread([this] { Work(); });
  }
  BehindRun(const BehindRun&) = delete;
  BehindRun& operator=(const BehindRun&) = delete;
  ~BehindRun() { Finish(); }

  // Does the work to `item`, at once or behind the run. Waits while the
  // items not yet begun are as many as it holds, so that the files a run
  // holds open stay few.
  void Hand(Item item) {
    if (!thread_.joinable()) {
      work_(std::move(item));
      return;
    }
    {
      const std::lock_guard lock(mutex_);
      ++unfinished_;
    }
    if (!waiting_.Push(std::move(item))) {
      const std::lock_guard lock(mutex_);
      --unfinished_;
    }
  }

  // Returns once the work is done to every item handed on so far.
  void WaitUntilDone() {
    std::unique_lock lock(mutex_);
    done_.wait(lock, [this] { return unfinished_ == 0; });
  }

  // Returns once the work is done to every item handed on, and ends the
  // thread.
  void Finish() {
    if (!thread_.joinable()) return;
    waiting_.Close();
    thread_.join();
  }

 private:
  void Work() {
    while (std::optional<Item> item = waiting_.Pop()) {
      work_(std::move(*item));
      {
        const std::lock_guard lock(mutex_);
        --unfinished_;
      }
      done_.notify_all();
    }
  }

  std::function<void(Item)> work_;
  BoundedQueue<Item> waiting_;
  std::mutex mutex_;
  std::condition_variable done_;
  std::size_t unfinished_ = 0;  // items handed on whose work is not done
  std::thread thread_;
};

// A run's files on a share, closed behind it once restamped: letting go of
// a file's locks and closing it costs the server round trips that the next
// file's write need not wait on, and writes nothing the server commits.
// What a close answers is not told: the file was flushed itself, with
// success, after its last write, so a close can report no write-back
// failure of it, only that its server stopped answering since.
class ShareCloser {
 public:
  explicit ShareCloser(bool threaded)
      : behind_(
            [](std::unique_ptr<platform::File> file) {
              static_cast<void>(file->Close());
            },
            threaded, kOpenedAhead) {}

  // Closes `file`.
  void Close(std::unique_ptr<platform::File> file) {
    behind_.Hand(std::move(file));
  }
  // Returns once every file handed over is closed.
  void Finish() { behind_.Finish(); }

 private:
  BehindRun<std::unique_ptr<platform::File>> behind_;
};

// The names of a run's list opened and read ahead of the one it writes, in
// list order, on a thread of their own where the folder is on a share: a
// server answers each call after a round trip, and the next files' opens,
// locks and reads need not wait on the write's. Only calls that write
// nothing go ahead; the writes, flushes and times set, which the server
// commits, stay one at a time, in list order. Without a thread, each name
// is opened when its turn comes.
class ShareOpener {
 public:
  // Opens the list's restamped `names` with `open`, which must outlive it.
  ShareOpener(std::function<PreparedFile(std::size_t)> open,
              const std::vector<ListedName>& names, bool threaded)
      : open_(std::move(open)), names_(names), ready_(kOpenedAhead) {
    if (threaded) thread_ = std::thread([this] { Work(); });
  }
  ShareOpener(const ShareOpener&) = delete;
  ShareOpener& operator=(const ShareOpener&) = delete;
  ~ShareOpener() {
    if (!thread_.joinable()) return;
    ready_.Close();
    thread_.join();
  }

  // The list's name number `index` opened: the next restamped name of the
  // list after the one before.
  PreparedFile Next(std::size_t index) {
    if (!thread_.joinable()) return open_(index);
    std::optional<PreparedFile> opened = ready_.Pop();
    return opened ? std::move(*opened) : open_(index);
  }

 private:
  void Work() {
    for (std::size_t index = 0; index < names_.size(); ++index) {
      if (!names_[index].restamped()) continue;
      if (!ready_.WaitForRoom() || !ready_.Push(open_(index))) return;
    }
  }

  std::function<PreparedFile(std::size_t)> open_;
  const std::vector<ListedName>& names_;
  BoundedQueue<PreparedFile> ready_;  // in list order
  std::thread thread_;
};

}  // namespace quorbel
