#include "platform/linux/xtest_text_injector.h"

#include <sys/eventfd.h>
#include <unistd.h>
#include <xcb/xtest.h>

#include <algorithm>
#include <iterator>
#include <memory>
#include <optional>
#include <set>
#include <thread>
#include <vector>

#include "base/error.h"
#include "base/log.h"
#include "platform/linux/keyboard_layout.h"
#include "platform/linux/receiver_watch.h"
#include "platform/linux/spare_key_bindings.h"
#include "platform/linux/typed_text.h"

namespace zavo {
namespace {

const Logger logger("typing");

[[noreturn]] void fail() { throwError(MacTextInjectionError::injectionFailed); }

// The text from `begin` up to the first character that would not fit into one binding of
// `capacity` spare keys; `batch` gets the characters of that run that the layout lacks.
std::size_t nextRun(std::u32string_view characters, std::size_t begin, std::size_t capacity,
                    const KeyboardLayout& layout, std::u32string& batch) {
  std::set<char32_t> bound;
  std::size_t end = begin;
  for (; end < characters.size(); ++end) {
    const char32_t character = characters[end];
    if (bound.contains(character) || layout.keystrokeFor(character)) continue;
    if (bound.size() == capacity) break;
    bound.insert(character);
    batch.push_back(character);
  }
  return end;
}

// Key events through XTEST, with Shift held only while it is needed.
class KeyEvents {
 public:
  explicit KeyEvents(const XConnection& connection) : connection_(connection) {}
  ~KeyEvents() { setShift(std::nullopt, false); }

  void type(const KeyboardLayout::Keystroke& stroke, std::optional<xcb_keycode_t> shiftKey) {
    setShift(shiftKey, stroke.shifted);
    send(XCB_KEY_PRESS, stroke.key);
    send(XCB_KEY_RELEASE, stroke.key);
  }

  void releaseShift() { setShift(std::nullopt, false); }

 private:
  void setShift(std::optional<xcb_keycode_t> key, bool down) {
    if (down == shiftDown_) return;
    if (down) {
      shiftKey_ = *key;
      send(XCB_KEY_PRESS, shiftKey_);
    } else {
      send(XCB_KEY_RELEASE, shiftKey_);
    }
    shiftDown_ = down;
  }

  void send(std::uint8_t type, xcb_keycode_t key) {
    xcb_test_fake_input(connection_.get(), type, key, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
  }

  const XConnection& connection_;
  // The Shift key held down, while `shiftDown_`.
  xcb_keycode_t shiftKey_ = 0;
  bool shiftDown_ = false;
};

}  // namespace

// Everything that one run of typing holds on the display: the connections, the layout, the keys
// lent and how far the receiver has got with them. A silent receiver's run outlives its text until
// the receiver has had its moment after the last batch, so that the text is answered at once and a
// next one for the same window goes on where it left off.
struct XTestMacTextInjector::Typing {
  // On the heap: the watch and the bindings refer to it, and they go first.
  std::unique_ptr<XConnection> connection;
  KeyboardLayout plain;
  std::unique_ptr<ReceiverWatch> watch;
  std::optional<SpareKeyBindings> spare;
  // The window that got the keys, as the watch saw it when the run began.
  std::optional<xcb_window_t> receiver;
  bool silent = false;
  std::size_t capacity = 0;
  // Per set: the change of the keymap that bound its latest batch, counting from one; zero while
  // it has none.
  std::vector<std::size_t> boundBy;
  std::size_t set = 0;
  std::size_t changes = 0;
  // For a silent receiver: whether the latest change of the keymap came after every key sent on
  // the spare keys.
  bool markedBehind = true;
  std::optional<KeyboardLayout> bound;
  // Once lent out: since when, and when the receiver first read the keymap after the latest change.
  std::chrono::steady_clock::time_point lentAt;
  std::optional<std::chrono::steady_clock::time_point> readAt;
};

XTestMacTextInjector::XTestMacTextInjector(const MacAccessibilityPermissionProvider& permission,
                                           std::string display)
    : permission_(permission),
      display_(std::move(display)),
      wake_(checkSystemCall("eventfd", eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))),
      returner_([this] { returnLentKeys(); }) {}

XTestMacTextInjector::~XTestMacTextInjector() {
  {
    const std::lock_guard guard(lentLock_);
    ending_ = true;
    if (!stoppedAt_) stoppedAt_ = std::chrono::steady_clock::now();
  }
  lentChanged_.notify_all();
  returner_.join();
}

void XTestMacTextInjector::stop() {
  stopped_ = true;
  const std::uint64_t one = 1;
  // An eventfd counter this far from its limit always takes one more.
  (void)!write(wake_.get(), &one, sizeof one);
  {
    const std::lock_guard guard(lentLock_);
    if (!stoppedAt_) stoppedAt_ = std::chrono::steady_clock::now();
  }
  lentChanged_.notify_all();
}

void XTestMacTextInjector::returnLentKeys() {
  using Clock = std::chrono::steady_clock;
  // Often enough that the keys go back soon after the moment, seldom enough to cost nothing.
  constexpr auto look = std::chrono::milliseconds(2);
  std::unique_lock guard(lentLock_);
  for (;;) {
    lentChanged_.wait(guard, [&] { return lent_ || ending_; });
    if (!lent_) return;
    Typing& typing = *lent_;
    const auto now = Clock::now();
    if (!typing.readAt)
      typing.readAt = typing.watch->keymapReadAfter(*typing.receiver, typing.changes);
    const bool handled = typing.readAt && now >= *typing.readAt + silentReceiverHandling;
    const bool late = now >= typing.lentAt + receiverPatience ||
                      (stoppedAt_ && now >= *stoppedAt_ + stoppingPatience);
    if (!handled && !late) {
      lentChanged_.wait_for(guard, typing.readAt ? *typing.readAt + silentReceiverHandling - now
                                                 : Clock::duration(look));
      continue;
    }
    if (!handled)
      logger.error("The focused window had not read the keymap when its keys went back");
    try {
      typing.spare->restore();
      typing.connection->sync();
    } catch (const std::exception&) {
      // Logged where the server refused.
    }
    lent_.reset();
    lentChanged_.notify_all();
  }
}

std::unique_ptr<XTestMacTextInjector::Typing> XTestMacTextInjector::takeLent() {
  std::unique_lock guard(lentLock_);
  if (!lent_) return nullptr;
  // Only the client that the keys were lent for goes on with them: another one need not have had
  // the keys of the first before it got its own.
  const std::uint32_t mask = xcb_get_setup(lent_->connection->get())->resource_id_mask;
  const auto now = lent_->watch->receivingWindow();
  if (lent_->connection->healthy() && now && (*now & ~mask) == (*lent_->receiver & ~mask))
    return std::move(lent_);
  lentChanged_.wait(guard, [&] { return !lent_; });
  return nullptr;
}

void XTestMacTextInjector::lend(std::unique_ptr<Typing> typing) {
  typing->lentAt = std::chrono::steady_clock::now();
  typing->readAt.reset();
  {
    const std::lock_guard guard(lentLock_);
    lent_ = std::move(typing);
  }
  lentChanged_.notify_all();
}

void XTestMacTextInjector::inject(std::string_view text) {
  const std::lock_guard guard(lock_);
  if (stopped_) {
    logger.notice("Refused to type while stopping");
    fail();
  }
  if (permission_.current() != HelperAccessibilityPermission::granted)
    throwError(MacTextInjectionError::permissionDenied);
  const auto characters = typedCharacters(text);
  if (!characters) {
    logger.notice("Refused to type a text with a character that no key types");
    fail();
  }

  std::unique_ptr<Typing> typing = takeLent();
  if (typing) {
    // The layout as it is now, with the lent keys left out: typing goes on on them.
    auto layout = KeyboardLayout::read(*typing->connection, typing->spare->allKeys());
    if (layout.modifiersHeld()) {
      lend(std::move(typing));
      logger.notice("Refused to type while a modifier key is held");
      fail();
    }
    typing->plain = std::move(layout);
  } else {
    auto connection = XConnection::open(display_);
    if (!connection || !connection->hasExtension(&xcb_test_id)) fail();
    auto owned = std::make_unique<XConnection>(std::move(*connection));
    // Batches are planned on the layout itself, typing goes by the keymap with the batch bound.
    auto layout = KeyboardLayout::read(*owned);
    if (layout.modifiersHeld()) {
      logger.notice("Refused to type while a modifier key is held");
      fail();
    }
    typing.reset(new Typing{.connection = std::move(owned), .plain = std::move(layout)});
  }
  Typing& run = *typing;
  const XConnection& connection = *run.connection;

  // Spare keys, and the watch that paces their use, only for characters that the layout lacks.
  std::u32string batch;
  if (!run.spare && nextRun(*characters, 0, 0, run.plain, batch) < characters->size()) {
    if (auto recording = XConnection::open(display_))
      run.watch = ReceiverWatch::start(connection, std::move(*recording), wake_.get());
    if (!run.watch) {
      logger.error("The X server cannot show when a window has handled its keys");
      fail();
    }
    run.receiver = run.watch->receivingWindow();
    // A receiver that gives no signal gets batches on several sets of keys in turn, so that a
    // rebinding never touches the keys of the batches that it may still be handling.
    run.silent = run.watch->receiver() == ReceiverWatch::Receiver::silent;
    auto spareKeys = run.plain.spareKeys();
    // One of a silent receiver's keys is the mark.
    const std::size_t sets =
        run.silent ? std::clamp<std::size_t>(spareKeys.size(), 2, silentReceiverSets + 1) - 1 : 1;
    run.spare.emplace(connection, std::move(spareKeys), sets, run.silent);
    run.capacity = run.spare->capacity();
    if (run.capacity == 0) {
      logger.error("The keymap has too few spare keycodes for characters that the layout lacks");
      fail();
    }
    run.boundBy.assign(run.spare->sets(), 0);
  }
  ReceiverWatch* const watch = run.watch.get();

  // A silent receiver gets each change of the keymap behind the keys sent before it. Every batch
  // is followed at once by a change of the mark, so the receiver's first read of the keymap after
  // that change shows that it was running and had got to the batch's keys; the moment after it
  // allows for the keys that it still held.
  const auto markBehind = [&] {
    if (run.markedBehind) return;
    run.spare->mark();
    ++run.changes;
    run.markedBehind = true;
    xcb_flush(connection.get());
  };
  const auto settle = [&](std::size_t free, std::chrono::milliseconds patience) {
    if (run.boundBy[free] == 0) return true;
    xcb_flush(connection.get());
    return watch->awaitKeymapRead(run.boundBy[free] + 1, silentReceiverHandling, patience);
  };
  // Makes sure that the receiver has handled every key sent so far, which the keymap's return
  // needs.
  const auto awaitEverything = [&](std::chrono::milliseconds patience) {
    if (!watch) return true;
    if (!run.silent) return watch->awaitKeysHandled(patience);
    if (run.changes == 0) return true;
    markBehind();
    return watch->awaitKeymapRead(run.changes, silentReceiverHandling, patience);
  };

  KeyEvents keys(connection);
  std::size_t typed = 0;
  const auto type = [&] {
    for (std::size_t begin = 0; begin < characters->size();) {
      batch.clear();
      // Each key of the next set carries two characters.
      const std::size_t capacity = run.spare ? 2 * run.spare->keys(run.set).size() : 0;
      const std::size_t end = nextRun(*characters, begin, capacity, run.plain, batch);
      if (!batch.empty()) {
        keys.releaseShift();
        if (run.silent && !settle(run.set, receiverPatience)) {
          if (stopped_) return;
          logger.error("The focused window did not read the keymap within {} s",
                       receiverPatience.count());
          fail();
        }
        run.spare->bind(run.set, batch);
        run.boundBy[run.set] = ++run.changes;
        // The other sets still carry earlier batches, which this one must not type on, nor on the
        // mark.
        const std::span ours = run.spare->keys(run.set);
        std::vector<xcb_keycode_t> others;
        std::ranges::copy_if(run.spare->allKeys(), std::back_inserter(others),
                             [&](auto key) { return key < ours.front() || key > ours.back(); });
        run.bound = KeyboardLayout::read(connection, others);
        run.set = (run.set + 1) % run.spare->sets();
      }
      const KeyboardLayout& layout = batch.empty() ? run.plain : *run.bound;
      for (; typed < end; ++typed) {
        if (stopped_) return;
        const auto stroke = layout.keystrokeFor((*characters)[typed]);
        if (!stroke) {
          logger.error("A bound character gave no keystroke in the current keyboard state");
          fail();
        }
        keys.type(*stroke, layout.shiftKey());
        if (!batch.empty()) run.markedBehind = false;
      }
      if (run.silent && !batch.empty()) {
        keys.releaseShift();
        markBehind();
      }
      // The keymap changes next, which is safe only once the receiver has handled these keys.
      if (watch && !run.silent) {
        keys.releaseShift();
        xcb_flush(connection.get());
        if (!watch->awaitKeysHandled(receiverPatience)) {
          if (stopped_) return;
          logger.error("The focused window did not handle its keys within {} s",
                       receiverPatience.count());
          fail();
        }
      }
      begin = end;
    }
  };
  type();
  keys.releaseShift();
  bool finished = typed == characters->size();
  // A silent receiver's keys stay lent until it has had its moment after the mark behind the last
  // batch; the others go back once the receiver has handled every key.
  const bool lending = finished && run.silent && run.changes > 0;
  if (finished && !lending && !awaitEverything(receiverPatience)) {
    if (!stopped_) {
      logger.error("The focused window did not handle its keys within {} s",
                   receiverPatience.count());
      fail();
    }
    finished = false;
  }
  if (!finished) {
    // Stopped: the keymap goes back as soon as the receiver has handled what it got, or once the
    // time left for that has passed, whichever comes first.
    logger.notice("Stopped typing after {} of {} characters", typed, characters->size());
    if (watch) {
      watch->ignoreStop();
      if (!awaitEverything(stoppingPatience))
        logger.error("The focused window had not handled its keys when typing stopped");
    }
    if (run.spare) run.spare->restore();
    connection.sync();
    fail();
  }
  if (!lending && run.spare) run.spare->restore();
  connection.sync();

  // Key events answer nothing, so a refused one shows only as an error in the event queue.
  bool refused = !connection.healthy();
  while (XReply<xcb_generic_event_t> event{xcb_poll_for_event(connection.get())})
    refused = refused || event->response_type == 0;
  if (refused) {
    logger.error("The X server refused key events");
    fail();
  }
  if (lending) lend(std::move(typing));
}

}  // namespace zavo
