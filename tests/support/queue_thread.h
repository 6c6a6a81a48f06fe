// A main queue on a thread of its own, with a clock that moves only when told to.
#pragma once

#include <future>
#include <latch>
#include <memory>
#include <thread>

#include "platform/linux/epoll_main_queue.h"

namespace zavo {

class QueueThread {
 public:
  ~QueueThread() {
    queue_.post([this] { running_ = false; });
    thread_.join();
  }

  MainQueue& queue() { return queue_; }

  // Runs the work there, after all that was posted before, and returns or throws as it does.
  auto sync(auto work) {
    std::packaged_task<decltype(work())()> task(std::move(work));
    const auto done = std::make_shared<std::latch>(1);
    queue_.post([&task, done] {
      task();
      done->count_down();
    });
    done->wait();
    return task.get_future().get();
  }

  // Returns when the timers that fell due have run.
  void advance(Seconds time) {
    sync([&] { now_ += time; });
    sync([] {});
  }

 private:
  Uptime now_;
  bool running_ = true;
  EpollMainQueue queue_{[this] { return now_; }};
  std::thread thread_{[this] {
    while (running_) queue_.run(1h);
  }};
};

}  // namespace zavo
