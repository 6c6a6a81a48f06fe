// Hands the result of one network operation to the thread that waits for it. The operation, its
// time-out and a cancellation race, and only the first counts. Any thread.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stop_token>
#include <utility>
#include <variant>

#include "base/bytes.h"
#include "base/clock.h"

namespace zavo {

enum class PinnedTLSError {
  invalidEndpoint,
  connectFailed,
  timedOut,
  untrustedCertificate,
  disconnected,
  cancelled,
};

// When a waiting caller gives up.
struct Patience {
  using Clock = std::chrono::steady_clock;

  static Clock::time_point after(Seconds timeout) {
    return Clock::now() + std::chrono::duration_cast<Clock::duration>(timeout);
  }

  Clock::time_point deadline;
  std::stop_token cancellation;
};

class ClientCompletion {
 public:
  using Result = std::variant<Bytes, PinnedTLSError>;

  // Returns whether this call gave the operation its result. It may come before `wait`.
  bool finish(Result result) {
    {
      const std::lock_guard guard(lock_);
      if (std::exchange(finished_, true)) return false;
      result_ = std::move(result);
    }
    // Told with the lock let go: the waiter, woken while it is held, would only run to wait for
    // it, and wake this thread again to let go of it.
    changed_.notify_one();
    return true;
  }

  // Once.
  Result wait(const Patience& patience) {
    const std::stop_callback onCancel(patience.cancellation,
                                      [this] { finish(PinnedTLSError::cancelled); });
    std::unique_lock guard(lock_);
    changed_.wait_until(guard, patience.deadline, [this] { return finished_; });
    finished_ = true;
    return std::move(result_);
  }

 private:
  std::mutex lock_;
  std::condition_variable changed_;
  bool finished_ = false;
  Result result_ = PinnedTLSError::timedOut;
};

}  // namespace zavo
