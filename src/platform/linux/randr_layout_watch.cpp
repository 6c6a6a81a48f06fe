#include "platform/linux/randr_layout_watch.h"

#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>

#include <cerrno>
#include <csignal>

#include "base/clock.h"
#include "base/doorbell.h"
#include "base/error.h"
#include "platform/displays.h"

namespace zavo {
namespace {

// One change is often several requests, each with its notifications, and is looked at once they
// pause for this long.
constexpr std::chrono::milliseconds settlePause(30);
// However busy the server is, a look comes this soon after the first notification.
constexpr Seconds settleLongest = 200ms;

constexpr std::uint16_t watchedChanges = XCB_RANDR_NOTIFY_MASK_SCREEN_CHANGE |
                                         XCB_RANDR_NOTIFY_MASK_CRTC_CHANGE |
                                         XCB_RANDR_NOTIFY_MASK_OUTPUT_CHANGE;

}  // namespace

std::unique_ptr<RandRLayoutWatch> RandRLayoutWatch::start(xcb_randr_output_t canvas) {
  auto screen = RandRScreen::open();
  if (!screen) return nullptr;
  const auto eventBase = screen->connection().extensionEventBase(&xcb_randr_id);
  if (!eventBase) return nullptr;
  xcb_randr_select_input(screen->connection().get(), screen->connection().root(), watchedChanges);
  xcb_flush(screen->connection().get());
  return std::unique_ptr<RandRLayoutWatch>(
      new RandRLayoutWatch(std::move(*screen), *eventBase, openDoorbell(), canvas));
}

RandRLayoutWatch::RandRLayoutWatch(RandRScreen screen, std::uint8_t eventBase,
                                   FileDescriptor doorbell, xcb_randr_output_t canvas)
    : screen_(std::move(screen)),
      eventBase_(eventBase),
      doorbell_(std::move(doorbell)),
      canvas_(canvas) {
  // Signals go to the owner's thread, which waits for them; none interrupts this one.
  sigset_t every;
  sigset_t before;
  sigfillset(&every);
  pthread_sigmask(SIG_SETMASK, &every, &before);
  try {
    thread_ = std::thread([this] { run(); });
  } catch (...) {
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    throw;
  }
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

RandRLayoutWatch::~RandRLayoutWatch() {
  {
    const std::lock_guard guard(lock_);
    stopping_ = true;
  }
  turns_.notify_all();
  ringDoorbell(doorbell_.get());
  // A reply that the server keeps back, behind another client's grab, would keep the thread as
  // long. The connection is not used again.
  ::shutdown(xcb_get_file_descriptor(screen_.connection().get()), SHUT_RDWR);
  thread_.join();
}

RandRLayoutWatch::Hold::Hold(RandRLayoutWatch& watch) : watch_(watch) {
  std::unique_lock guard(watch_.lock_);
  watch_.turns_.wait(guard, [&] { return !watch_.tidying_; });
  watch_.held_ = true;
}

RandRLayoutWatch::Hold::~Hold() {
  {
    const std::lock_guard guard(watch_.lock_);
    watch_.held_ = false;
  }
  watch_.turns_.notify_all();
}

bool RandRLayoutWatch::takeTurn() {
  std::unique_lock guard(lock_);
  turns_.wait(guard, [&] { return !held_ || stopping_; });
  tidying_ = !stopping_;
  return tidying_;
}

void RandRLayoutWatch::endTurn() {
  {
    const std::lock_guard guard(lock_);
    tidying_ = false;
  }
  turns_.notify_all();
}

void RandRLayoutWatch::run() {
  // The displays may have changed before the watch began.
  bool changed = true;
  for (;;) {
    changed = takeEvents() || changed;
    if (!screen_.connection().healthy()) return;
    if (!changed) {
      if (waitForServer(std::nullopt) == Wait::stop) return;
      continue;
    }
    for (const Uptime until = currentUptime() + settleLongest; currentUptime() < until;) {
      const Wait wait = waitForServer(settlePause);
      if (wait == Wait::stop) return;
      if (wait == Wait::quiet) break;
      takeEvents();
    }
    changed = false;
    if (!tidy()) return;
  }
}

bool RandRLayoutWatch::takeEvents() {
  bool changed = false;
  while (XReply<xcb_generic_event_t> event{xcb_poll_for_event(screen_.connection().get())}) {
    // Errors come here too, of requests that raced another change and so failed only that look.
    const std::uint8_t type = event->response_type & 0x7f;
    if (type == eventBase_ + XCB_RANDR_SCREEN_CHANGE_NOTIFY ||
        type == eventBase_ + XCB_RANDR_NOTIFY)
      changed = true;
  }
  return changed;
}

RandRLayoutWatch::Wait RandRLayoutWatch::waitForServer(
    std::optional<std::chrono::milliseconds> limit) {
  pollfd waits[] = {
      {.fd = xcb_get_file_descriptor(screen_.connection().get()), .events = POLLIN, .revents = 0},
      {.fd = doorbell_.get(), .events = POLLIN, .revents = 0}};
  int ready = 0;
  do {
    ready = ::poll(waits, 2, limit ? static_cast<int>(limit->count()) : -1);
  } while (ready < 0 && errno == EINTR);
  if (ready < 0 || waits[1].revents != 0 || (waits[0].revents & (POLLERR | POLLHUP | POLLNVAL)))
    return Wait::stop;
  return ready == 0 ? Wait::quiet : Wait::spoke;
}

bool RandRLayoutWatch::tidy() {
  const auto arrangement = [](const RandRState& state) {
    return Arrangement{state.screenWidth, state.screenHeight, state.crtcs};
  };
  const auto untidy = [&](const RandRState& state) {
    const RandROutput* canvas = state.output(canvas_);
    return canvas && state.shownOn(*canvas) && !RandRScreen::linedUp(state);
  };
  try {
    // Looked at without a turn, so that the owner never waits for a look that changes nothing.
    RandRState state = screen_.readAsIs();
    if (left_ == arrangement(state)) return true;
    if (untidy(state)) {
      if (!takeTurn()) return false;
      struct TurnEnd {
        RandRLayoutWatch& watch;
        ~TurnEnd() { watch.endTurn(); }
      } const turnEnd{*this};
      const ServerGrab grab(screen_.connection());
      // The owner may have changed the screen meanwhile.
      state = screen_.readAsIs();
      // A refusal leaves it as it is until the next change.
      if (untidy(state)) (void)screen_.lineUp(state);
      state = screen_.readAsIs();
    }
    left_ = arrangement(state);
  } catch (const Error<DisplaysError>&) {
    // A look that raced another change; that change brings another look.
  }
  return true;
}

}  // namespace zavo
