#pragma once

// A queue of a few items between two threads of a run, one handing items
// on and the other taking them in order: the one that hands on waits while
// the queue is full, the one that takes waits while it is empty. Closing it
// ends both waits.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <utility>

namespace quorbel {

template <typename Item>
class BoundedQueue {
 public:
  explicit BoundedQueue(std::size_t capacity) : capacity_(capacity) {}
  BoundedQueue(const BoundedQueue&) = delete;
  BoundedQueue& operator=(const BoundedQueue&) = delete;
  ~BoundedQueue() = default;

  // Waits until the queue has room for one more item: true, or false once
  // it is closed. A thread that makes an item at some cost (opens a file)
  // waits here first, so that no more items are made than the queue holds.
  bool WaitForRoom() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock,
                  [this] { return closed_ || items_.size() < capacity_; });
    return !closed_;
  }

  // Adds `item` once the queue has room: true, or false once it is closed,
  // with `item` dropped.
  bool Push(Item item) {
    {
      std::unique_lock lock(mutex_);
      changed_.wait(lock,
                    [this] { return closed_ || items_.size() < capacity_; });
      if (closed_) return false;
      items_.push_back(std::move(item));
    }
    changed_.notify_all();
    return true;
  }

  // The first item, once there is one; none once the queue is closed and
  // empty.
  std::optional<Item> Pop() {
    std::optional<Item> item;
    {
      std::unique_lock lock(mutex_);
      changed_.wait(lock, [this] { return closed_ || !items_.empty(); });
      if (items_.empty()) return item;
      item.emplace(std::move(items_.front()));
      items_.pop_front();
    }
    changed_.notify_all();
    return item;
  }

  // No item is added from now on; those in the queue may still be taken.
  void Close() {
    {
      const std::lock_guard lock(mutex_);
      closed_ = true;
    }
    changed_.notify_all();
  }

 private:
  const std::size_t capacity_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Item> items_;
  bool closed_ = false;
};

}  // namespace quorbel
