#include "platform/linux/epoll_main_queue.h"

#include <sys/epoll.h>
#include <sys/timerfd.h>

#include <algorithm>
#include <array>
#include <cassert>
#include <span>

namespace zavo {
namespace {

constexpr std::size_t eventsPerRun = 64;

class CancelledBy final : public MainQueue::Source {
 public:
  explicit CancelledBy(std::function<void()> cancel) : cancel_(std::move(cancel)) {}
  ~CancelledBy() override { cancel_(); }

 private:
  std::function<void()> cancel_;
};

}  // namespace

EpollMainQueue::EpollMainQueue(std::function<Uptime()> clock)
    : clock_(std::move(clock)),
      epoll_(checkSystemCall("epoll_create1", epoll_create1(EPOLL_CLOEXEC))),
      alarm_(checkSystemCall("timerfd_create", timerfd_create(CLOCK_BOOTTIME, TFD_CLOEXEC))),
      doorbell_(openDoorbell()) {
  for (int own : {alarm_.get(), doorbell_.get()}) {
    epoll_event event{.events = EPOLLIN, .data = {.fd = own}};
    checkSystemCall("epoll_ctl", epoll_ctl(epoll_.get(), EPOLL_CTL_ADD, own, &event));
  }
}

EpollMainQueue::~EpollMainQueue() {
  // Work that never ran may own things that post, or drop subscriptions, as they go.
  while (!posted_.empty()) std::exchange(posted_, {});
}

void EpollMainQueue::run(std::chrono::milliseconds patience) {
  std::array<epoll_event, eventsPerRun> events;
  const int count =
      epoll_wait(epoll_.get(), events.data(), eventsPerRun, static_cast<int>(patience.count()));

  bool alarmRang = false;
  bool doorbellRang = false;
  {
    dispatcher_ = std::this_thread::get_id();
    const struct Done {
      std::atomic<std::thread::id>& dispatcher;
      ~Done() { dispatcher = std::thread::id(); }
    } done{dispatcher_};
    for (const epoll_event& event :
         std::span(events.begin(), events.begin() + std::max(count, 0))) {
      const int descriptor = event.data.fd;
      alarmRang |= descriptor == alarm_.get();
      doorbellRang |= descriptor == doorbell_.get();
      if (event.events & (EPOLLIN | EPOLLERR | EPOLLHUP))
        runWatch({descriptor, Readiness::readable});
      if (event.events & (EPOLLOUT | EPOLLERR | EPOLLHUP))
        runWatch({descriptor, Readiness::writable});
    }
    runDueTimers(alarmRang);
  }
  runPosted(doorbellRang);
}

void EpollMainQueue::post(Work work) {
  std::unique_lock guard(postedLock_);
  posted_.push_back(std::move(work));
  // What a socket's or a timer's work posts runs straight after it, in this very turn: the
  // doorbell would only be rung to be silenced again, two system calls for each reply.
  const bool ring = !rung_ && dispatcher_ != std::this_thread::get_id();
  rung_ |= ring;
  // Rung with the lock let go: the dispatcher, woken while the lock is held, would only run to
  // wait for it, and wake this thread again to let go of it.
  guard.unlock();
  if (ring) ringDoorbell(doorbell_.get());
}

void EpollMainQueue::runPosted(bool doorbellRang) {
  std::unique_lock guard(postedLock_);
  bool silenced = false;
  const auto silence = [&] {
    silenceDoorbell(doorbell_.get());
    silenced = true;
  };
  // Only what is there now, so that work which posts more cannot starve timers and sockets.
  for (std::size_t left = posted_.size(); left > 0 && !posted_.empty(); --left) {
    Work work = std::move(posted_.front());
    posted_.pop_front();
    if (posted_.empty() && std::exchange(rung_, false)) silence();
    guard.unlock();
    std::exchange(work, nullptr)();
    guard.lock();
  }
  // A ring that came after its work had been taken: nothing is left to ring for.
  if (doorbellRang && !silenced && !rung_) silence();
  // Left for a later turn, which the doorbell asks for.
  if (!posted_.empty() && !std::exchange(rung_, true)) ringDoorbell(doorbell_.get());
}

MainQueue::Subscription EpollMainQueue::after(Seconds delay, Work work) {
  return addTimer(delay, std::nullopt, std::move(work));
}

MainQueue::Subscription EpollMainQueue::every(Seconds interval, Work work) {
  assert(interval > 0s);
  return addTimer(interval, interval, std::move(work));
}

MainQueue::Subscription EpollMainQueue::addTimer(Seconds delay, std::optional<Seconds> interval,
                                                 Work work) {
  const std::uint64_t id = ++timerCount_;
  timers_[id] = {now() + delay, interval, std::make_shared<Work>(std::move(work))};
  setAlarm();
  // Extracted rather than erased: the work may own other subscriptions, which change the map too.
  return std::make_unique<CancelledBy>([this, id] { timers_.extract(id); });
}

EpollMainQueue::Timers::iterator EpollMainQueue::earliestTimer() {
  return std::ranges::min_element(timers_, {},
                                  [](const auto& entry) { return entry.second.deadline; });
}

// Setting the alarm also silences it.
void EpollMainQueue::setAlarm() {
  itimerspec setting{};
  if (const auto earliest = earliestTimer(); earliest != timers_.end()) {
    // Zero would switch it off, and a distant one just rings early.
    const auto wait = std::chrono::ceil<std::chrono::nanoseconds>(
        std::clamp<Seconds>(earliest->second.deadline - now(), 1ns, 24h));
    setting.it_value = {.tv_sec = wait / 1s, .tv_nsec = (wait % 1s).count()};
  }
  timerfd_settime(alarm_.get(), 0, &setting, nullptr);
}

void EpollMainQueue::runDueTimers(bool alarmRang) {
  const Uptime start = now();
  for (auto due = earliestTimer(); due != timers_.end() && due->second.deadline <= start;
       due = earliestTimer()) {
    Timer& timer = due->second;
    const SharedWork work = timer.work;
    if (timer.interval) {
      timer.deadline += *timer.interval;
      if (timer.deadline <= start) timer.deadline = start + *timer.interval;
    } else {
      timers_.erase(due);
    }
    (*work)();
  }
  if (alarmRang) setAlarm();
}

MainQueue::Subscription EpollMainQueue::watch(int descriptor, Readiness readiness, Work work) {
  const WatchKey key{descriptor, readiness};
  assert(!watches_.contains(key));
  const int operation = isWatched(descriptor) ? EPOLL_CTL_MOD : EPOLL_CTL_ADD;
  watches_[key] = std::make_shared<Work>(std::move(work));
  auto subscription = std::make_unique<CancelledBy>([this, key] {
    const auto dropped = watches_.extract(key);
    tellKernel(isWatched(key.first) ? EPOLL_CTL_MOD : EPOLL_CTL_DEL, key.first);
  });
  checkSystemCall("epoll_ctl", tellKernel(operation, descriptor));
  return subscription;
}

bool EpollMainQueue::isWatched(int descriptor) const {
  return watches_.contains({descriptor, Readiness::readable}) ||
         watches_.contains({descriptor, Readiness::writable});
}

int EpollMainQueue::tellKernel(int operation, int descriptor) {
  epoll_event event{.data = {.fd = descriptor}};
  if (watches_.contains({descriptor, Readiness::readable})) event.events |= EPOLLIN;
  if (watches_.contains({descriptor, Readiness::writable})) event.events |= EPOLLOUT;
  return epoll_ctl(epoll_.get(), operation, descriptor, &event);
}

void EpollMainQueue::runWatch(WatchKey key) {
  if (const auto watch = watches_.find(key); watch != watches_.end()) {
    const SharedWork work = watch->second;
    (*work)();
  }
}

}  // namespace zavo
