// Hands things from any thread to one event loop, ringing a descriptor of its own once its lock is
// let go. A post to the loop's own queue rings while still holding that queue's lock, so the woken
// loop would only run to wait for the lock, and wake the poster again to let go of it.
//
// Any thread. The loop waits for a copy of the descriptor to be readable, silences it, and then
// takes what was put.
#pragma once

#include <fcntl.h>

#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "base/doorbell.h"

namespace zavo {

template <class Item>
class LoopInbox {
 public:
  // Close-on-exec. Closing it is the copy's owner's affair; this one stays valid for as long as
  // anything may still be put.
  FileDescriptor copyOfDoorbell() const {
    return FileDescriptor(checkSystemCall("fcntl", fcntl(doorbell_->get(), F_DUPFD_CLOEXEC, 0)));
  }

  // Rings only for the first of what waits. Dropped once closed.
  void put(Item item) {
    std::shared_ptr<const FileDescriptor> ring;
    {
      const std::lock_guard guard(lock_);
      if (!doorbell_) return;
      if (items_.empty()) ring = doorbell_;
      items_.push_back(std::move(item));
    }
    if (ring) ringDoorbell(ring->get());
  }

  // In the order put.
  std::vector<Item> take() {
    const std::lock_guard guard(lock_);
    return std::exchange(items_, {});
  }

  // For good: drops what waits and closes the doorbell once no `put` is ringing it.
  void close() {
    const std::lock_guard guard(lock_);
    items_.clear();
    doorbell_.reset();
  }

 private:
  std::mutex lock_;
  // Bounded by whoever puts.
  std::vector<Item> items_;
  std::shared_ptr<const FileDescriptor> doorbell_ =
      std::make_shared<const FileDescriptor>(openDoorbell());
};

}  // namespace zavo
