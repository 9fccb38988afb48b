#pragma once

// The two threads of a run on a share, which overlap a server's round
// trips with the write: one opens and reads the next names of the list
// ahead of the one written, the other closes the restamped files behind
// it. Neither writes anything the server commits.

#include <cstddef>
#include <functional>
#include <memory>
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

// A run's files on a share, closed behind it on a thread of their own once
// restamped: letting go of a file's locks and closing it costs the server
// round trips that the next file's write need not wait on, and writes
// nothing the server commits. What a close answers is not told: the file
// was flushed itself, with success, after its last write, so a close can
// report no write-back failure of it, only that its server stopped
// answering since. Without a thread, each file is closed at once.
class ShareCloser {
 public:
  explicit ShareCloser(bool threaded) : waiting_(kOpenedAhead) {
    if (threaded) thread_ = std::thread([this] { Work(); });
  }
  ShareCloser(const ShareCloser&) = delete;
  ShareCloser& operator=(const ShareCloser&) = delete;
  ~ShareCloser() { Finish(); }

  // Closes `file`. Waits while as many files as the run opens ahead wait to
  // be closed, so that the files a run holds open stay few.
  void Close(std::unique_ptr<platform::File> file) {
    if (!thread_.joinable()) {
      static_cast<void>(file->Close());
      return;
    }
    waiting_.Push(std::move(file));
  }

  // Returns once every file handed over is closed.
  void Finish() {
    if (!thread_.joinable()) return;
    waiting_.Close();
    thread_.join();
  }

 private:
  void Work() {
    while (std::optional<std::unique_ptr<platform::File>> file =
               waiting_.Pop()) {
      static_cast<void>((*file)->Close());
    }
  }

  BoundedQueue<std::unique_ptr<platform::File>> waiting_;
  std::thread thread_;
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
