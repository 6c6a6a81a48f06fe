#include "platform/linux/xtest_text_injector.h"

#include <sys/eventfd.h>
#include <unistd.h>
#include <xcb/xtest.h>

#include <algorithm>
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

XTestMacTextInjector::XTestMacTextInjector(const MacAccessibilityPermissionProvider& permission,
                                           std::string display)
    : permission_(permission),
      display_(std::move(display)),
      wake_(checkSystemCall("eventfd", eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))) {}

void XTestMacTextInjector::stop() {
  stopped_ = true;
  const std::uint64_t one = 1;
  // An eventfd counter this far from its limit always takes one more.
  (void)!write(wake_.get(), &one, sizeof one);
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

  auto connection = XConnection::open(display_);
  if (!connection || !connection->hasExtension(&xcb_test_id)) fail();
  // Batches are planned on the layout itself, typing goes by the keymap with the batch bound.
  const KeyboardLayout plain = KeyboardLayout::read(*connection);
  if (plain.modifiersHeld()) {
    logger.notice("Refused to type while a modifier key is held");
    fail();
  }

  // Spare keys, and the watch that paces their use, only for characters that the layout lacks.
  std::optional<SpareKeyBindings> spare;
  std::unique_ptr<ReceiverWatch> watch;
  bool silent = false;
  std::size_t capacity = 0;
  std::u32string batch;
  if (nextRun(*characters, 0, 0, plain, batch) < characters->size()) {
    if (auto recording = XConnection::open(display_))
      watch = ReceiverWatch::start(*connection, std::move(*recording), wake_.get());
    if (!watch) {
      logger.error("The X server cannot show when a window has handled its keys");
      fail();
    }
    // A receiver that gives no signal gets batches on several sets of keys in turn, so that a
    // rebinding never touches the keys of the batches that it may still be handling.
    silent = watch->receiver() == ReceiverWatch::Receiver::silent;
    auto spareKeys = plain.spareKeys();
    const std::size_t sets =
        silent ? std::clamp<std::size_t>(spareKeys.size(), 2, silentReceiverSets) : 1;
    spare.emplace(*connection, std::move(spareKeys), sets);
    capacity = spare->capacity();
    if (capacity == 0) {
      logger.error("The keymap has too few spare keycodes for characters that the layout lacks");
      fail();
    }
  }

  // Per set: the change of the keymap that bound its latest batch, counting from one; zero while
  // it has none.
  std::vector<std::size_t> boundBy(spare ? spare->sets() : 0, 0);
  std::size_t set = 0;
  std::size_t changes = 0;
  std::u32string lastBatch;
  // A silent receiver gets each change of the keymap behind the keys sent before it, so its first
  // read of the keymap after the change that followed a set's batch shows that it was running and
  // had got to those keys; the moment after it allows for the keys that it still held.
  const auto settle = [&](std::size_t free, std::chrono::milliseconds patience) {
    if (boundBy[free] == 0) return true;
    xcb_flush(connection->get());
    return watch->awaitKeymapRead(boundBy[free] + 1, silentReceiverHandling, patience);
  };
  // Makes sure that the receiver has handled every key sent so far, which the keymap's return
  // needs. A silent receiver needs a change behind the latest batch for that: the next set changes
  // once more.
  const auto awaitEverything = [&](std::chrono::milliseconds patience) {
    if (!watch) return true;
    if (!silent) return watch->awaitKeysHandled(patience);
    if (changes == 0) return true;
    const auto deadline = std::chrono::steady_clock::now() + patience;
    if (!settle(set, patience)) return false;
    patience = std::max(
        std::chrono::milliseconds(0),
        std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()));
    // A set that still has its own symbols would change nothing by being given back, which no
    // receiver need answer with a read; it gets the last batch's characters instead.
    spare->bind(set, boundBy[set] != 0 ? std::u32string_view{} : std::u32string_view(lastBatch));
    boundBy[set] = ++changes;
    xcb_flush(connection->get());
    return watch->awaitKeymapRead(changes, silentReceiverHandling, patience);
  };

  KeyEvents keys(*connection);
  std::optional<KeyboardLayout> bound;
  std::size_t typed = 0;
  const auto type = [&] {
    for (std::size_t begin = 0; begin < characters->size();) {
      batch.clear();
      const std::size_t end = nextRun(*characters, begin, capacity, plain, batch);
      if (!batch.empty()) {
        keys.releaseShift();
        if (silent && !settle(set, receiverPatience)) {
          if (stopped_) return;
          logger.error("The focused window did not read the keymap within {} s",
                       receiverPatience.count());
          fail();
        }
        spare->bind(set, batch);
        lastBatch = batch;
        boundBy[set] = ++changes;
        // The other sets still carry earlier batches, which this one must not type on.
        std::vector<xcb_keycode_t> others;
        for (std::size_t other = 0; other < spare->sets(); ++other)
          if (other != set)
            others.insert(others.end(), spare->keys(other).begin(), spare->keys(other).end());
        bound = KeyboardLayout::read(*connection, others);
        set = (set + 1) % spare->sets();
      }
      const KeyboardLayout& layout = bound ? *bound : plain;
      for (; typed < end; ++typed) {
        if (stopped_) return;
        const auto stroke = layout.keystrokeFor((*characters)[typed]);
        if (!stroke) {
          logger.error("A bound character gave no keystroke in the current keyboard state");
          fail();
        }
        keys.type(*stroke, layout.shiftKey());
      }
      // The keymap changes next, which is safe only once the receiver has handled these keys.
      if (watch && !silent) {
        keys.releaseShift();
        xcb_flush(connection->get());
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
  if (typed < characters->size()) {
    // Stopped: the keymap goes back as soon as the receiver has handled what it got, or once the
    // time left for that has passed, whichever comes first.
    logger.notice("Stopped typing after {} of {} characters", typed, characters->size());
    if (watch) {
      watch->ignoreStop();
      if (!awaitEverything(stoppingPatience))
        logger.error("The focused window had not handled its keys when typing stopped");
    }
    if (spare) spare->restore();
    connection->sync();
    fail();
  }
  if (!awaitEverything(receiverPatience)) {
    if (stopped_) {
      watch->ignoreStop();
      (void)awaitEverything(stoppingPatience);
    } else {
      logger.error("The focused window did not handle its keys within {} s",
                   receiverPatience.count());
    }
    fail();
  }
  if (spare) spare->restore();
  connection->sync();

  // Key events answer nothing, so a refused one shows only as an error in the event queue.
  bool refused = !connection->healthy();
  while (XReply<xcb_generic_event_t> event{xcb_poll_for_event(connection->get())})
    refused = refused || event->response_type == 0;
  if (refused) {
    logger.error("The X server refused key events");
    fail();
  }
}

}  // namespace zavo
