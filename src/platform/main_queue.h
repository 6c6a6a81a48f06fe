// The serial queue of the main thread: posted work, timers and descriptor readiness, one at a time.
// `post` may be called from any thread; everything else belongs to the main thread.
#pragma once

#include <functional>
#include <memory>

#include "base/clock.h"

namespace zavo {

class MainQueue {
 public:
  using Work = std::function<void()>;

  enum class Readiness { readable, writable };

  // Its work never starts once it has been dropped, which the work itself may do. It must not
  // outlive the queue or, for a watch, the descriptor.
  struct Source {
    virtual ~Source() = default;
  };
  using Subscription = std::unique_ptr<Source>;

  virtual ~MainQueue() = default;

  // The clock that the timers run on.
  virtual Uptime now() const = 0;

  // Runs later, in the order of posting.
  virtual void post(Work work) = 0;

  [[nodiscard]] virtual Subscription after(Seconds delay, Work work) = 0;
  // Beats that were missed are not made up.
  [[nodiscard]] virtual Subscription every(Seconds interval, Work work) = 0;

  // Runs for as long as the descriptor is ready or has failed, and may run when it is neither.
  // One watch of each kind for a descriptor. Throws std::system_error when the system has no room.
  [[nodiscard]] virtual Subscription watch(int descriptor, Readiness readiness, Work work) = 0;
};

}  // namespace zavo
