#include "service/streaming/server_run.h"

#include <utility>

namespace zavo {

bool VideoStreamServerRun::claim() {
  const std::lock_guard guard(lock_);
  if (closed_ || claimed_) return false;
  claimed_ = true;
  return true;
}

bool VideoStreamServerRun::wasClaimed() const {
  const std::lock_guard guard(lock_);
  return claimed_;
}

bool VideoStreamServerRun::isClosed() const {
  const std::lock_guard guard(lock_);
  return closed_;
}

void VideoStreamServerRun::onCancel(std::function<void()> callback) {
  {
    const std::lock_guard guard(lock_);
    if (!closed_) {
      callbacks_.push_back(std::move(callback));
      return;
    }
  }
  callback();
}

void VideoStreamServerRun::cancel() {
  std::vector<std::function<void()>> callbacks;
  {
    const std::lock_guard guard(lock_);
    if (std::exchange(closed_, true)) return;
    callbacks = std::move(callbacks_);
  }
  for (auto& callback : callbacks) callback();
}

}  // namespace zavo
