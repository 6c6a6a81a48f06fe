// Lets the device's own code pause and resume the decoding of a running stream without closing
// it. Every switch moves the revision, so a pause and resume between two looks is still seen.
// Any thread.
#pragma once

#include <cstdint>
#include <mutex>
#include <utility>

namespace zavo {

class ContinuousVideoDecodeGate {
 public:
  struct State {
    bool active = true;
    std::uint64_t revision = 0;
  };

  bool isActive() const { return state().active; }

  void setActive(bool active) {
    const std::lock_guard guard(lock_);
    if (state_.active == active) return;
    state_.active = active;
    ++state_.revision;
  }

  // Both at once.
  State state() const {
    const std::lock_guard guard(lock_);
    return state_;
  }

 private:
  mutable std::mutex lock_;
  State state_;
};

}  // namespace zavo
