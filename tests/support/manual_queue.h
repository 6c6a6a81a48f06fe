// A main queue that runs only when a test tells it to, on the test's own thread, with a clock
// that moves only when told to. As with the real queue, any thread may post.
#pragma once

#include <deque>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <vector>

#include "platform/main_queue.h"

namespace zavo {

class ManualQueue final : public MainQueue {
 public:
  Uptime now() const override { return now_; }

  void post(Work work) override {
    const std::lock_guard guard(postLock_);
    posted_.push_back(std::move(work));
  }

  Subscription after(Seconds delay, Work work) override {
    auto timer = std::make_shared<Timer>(Timer{now_ + delay, std::move(work)});
    timers_.push_back(timer);
    return std::make_unique<Handle>(timer);
  }
  Subscription every(Seconds, Work) override { throw std::logic_error("not needed"); }
  Subscription watch(int, Readiness, Work) override { throw std::logic_error("not needed"); }

  // Runs what was posted, also what that posts, and returns how much ran.
  std::size_t runPosted() {
    std::size_t ran = 0;
    for (;;) {
      Work work;
      {
        const std::lock_guard guard(postLock_);
        if (posted_.empty()) return ran;
        work = std::move(posted_.front());
        posted_.pop_front();
      }
      work();
      ++ran;
    }
  }

  // Moves the clock on and runs the timers that fall due, then what they posted.
  void advance(Seconds time) {
    now_ += time;
    for (std::size_t index = 0; index < timers_.size(); ++index) {
      const auto timer = timers_[index].lock();
      if (timer && timer->work && timer->due <= now_) std::exchange(timer->work, nullptr)();
    }
    std::erase_if(timers_, [](const auto& timer) { return timer.expired(); });
    runPosted();
  }

  std::size_t pendingTimers() const {
    std::size_t count = 0;
    for (const auto& timer : timers_)
      if (const auto live = timer.lock(); live && live->work) ++count;
    return count;
  }

 private:
  struct Timer {
    Uptime due;
    Work work;
  };
  struct Handle final : Source {
    explicit Handle(std::shared_ptr<Timer> timer) : timer(std::move(timer)) {}
    std::shared_ptr<Timer> timer;
  };

  Uptime now_;
  std::mutex postLock_;
  std::deque<Work> posted_;
  std::vector<std::weak_ptr<Timer>> timers_;
};

}  // namespace zavo
