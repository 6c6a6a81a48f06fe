#include "animation.h"

#include <chrono>
#include <stdexcept>

namespace zavo {

XConnection openScene() {
  auto connection = XConnection::open();
  if (!connection) throw std::runtime_error("no X server");
  return std::move(*connection);
}

void Animation::start(std::function<void()> step) {
  running_ = true;
  thread_ = std::thread([this, step = std::move(step)] {
    auto next = std::chrono::steady_clock::now();
    while (running_) {
      step();
      next += std::chrono::microseconds(16'667);
      std::this_thread::sleep_until(next);
    }
  });
}

void Animation::stop() {
  running_ = false;
  if (thread_.joinable()) thread_.join();
}

}  // namespace zavo
