// The main queue on epoll. A program without a toolkit calls `run` in a loop; one with a toolkit
// has its event loop call `run` whenever `descriptor()` is readable.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

#include "base/doorbell.h"
#include "platform/main_queue.h"

namespace zavo {

class EpollMainQueue final : public MainQueue {
 public:
  explicit EpollMainQueue(std::function<Uptime()> clock = currentUptime);
  ~EpollMainQueue() override;

  int descriptor() const { return epoll_.get(); }
  // Runs what is ready, having waited up to `patience` for something to be.
  void run(std::chrono::milliseconds patience = 0ms);

  Uptime now() const override { return clock_(); }
  void post(Work work) override;
  Subscription after(Seconds delay, Work work) override;
  Subscription every(Seconds interval, Work work) override;
  Subscription watch(int descriptor, Readiness readiness, Work work) override;

 private:
  // Shared with whoever is running it, because work may drop its own subscription.
  using SharedWork = std::shared_ptr<Work>;
  using WatchKey = std::pair<int, Readiness>;

  struct Timer {
    Uptime deadline;
    std::optional<Seconds> interval;
    SharedWork work;
  };
  using Timers = std::map<std::uint64_t, Timer>;

  Subscription addTimer(Seconds delay, std::optional<Seconds> interval, Work work);
  Timers::iterator earliestTimer();
  void setAlarm();
  int tellKernel(int operation, int descriptor);
  bool isWatched(int descriptor) const;

  void runWatch(WatchKey key);
  void runDueTimers(bool alarmRang);
  void runPosted(bool doorbellRang);

  const std::function<Uptime()> clock_;
  const FileDescriptor epoll_;
  const FileDescriptor alarm_;
  // Readable while `posted_` is not empty, but for what a turn's work posts before the turn runs
  // what is posted. A post that is taken before it rings leaves it readable once more.
  const FileDescriptor doorbell_;

  std::map<WatchKey, SharedWork> watches_;
  Timers timers_;
  std::uint64_t timerCount_ = 0;

  std::mutex postedLock_;
  std::deque<Work> posted_;
  bool rung_ = false;
  // The thread that runs sockets' and timers' work, while it does.
  std::atomic<std::thread::id> dispatcher_;
};

}  // namespace zavo
