// The budget of bytes that one connection has accepted for sending and not yet written.
// Any thread.
#pragma once

#include <cstdint>
#include <mutex>
#include <utility>

namespace zavo {

class HelperControlSendGate {
 public:
  explicit HelperControlSendGate(std::int64_t limit) : limit_(limit) {}

  // False once closed, or if the bytes would take the total over the limit.
  [[nodiscard]] bool reserve(std::int64_t byteCount) {
    const std::lock_guard guard(lock_);
    if (closed_ || queued_ + byteCount > limit_) return false;
    queued_ += byteCount;
    return true;
  }

  void release(std::int64_t byteCount) {
    const std::lock_guard guard(lock_);
    queued_ -= byteCount;
  }

  // For good. Returns whether it was open.
  bool close() {
    const std::lock_guard guard(lock_);
    return !std::exchange(closed_, true);
  }

 private:
  const std::int64_t limit_;
  std::mutex lock_;
  std::int64_t queued_ = 0;
  bool closed_ = false;
};

}  // namespace zavo
