#include "platform/linux/xtest_text_injector.h"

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
    if (down == shiftDown_.has_value()) return;
    if (down) {
      shiftDown_ = key;
      send(XCB_KEY_PRESS, *key);
    } else {
      send(XCB_KEY_RELEASE, *std::exchange(shiftDown_, std::nullopt));
    }
  }

  void send(std::uint8_t type, xcb_keycode_t key) {
    xcb_test_fake_input(connection_.get(), type, key, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
  }

  const XConnection& connection_;
  std::optional<xcb_keycode_t> shiftDown_;
};

}  // namespace

XTestMacTextInjector::XTestMacTextInjector(const MacAccessibilityPermissionProvider& permission,
                                           std::string display)
    : permission_(permission), display_(std::move(display)) {}

void XTestMacTextInjector::inject(std::string_view text) {
  const std::lock_guard guard(lock_);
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
      watch = ReceiverWatch::start(*connection, std::move(*recording));
    if (!watch) {
      logger.error("The X server cannot show when a window has handled its keys");
      fail();
    }
    // A receiver that gives no signal gets batches on two sets of keys in turn, so that a
    // rebinding never touches the keys of the batch that it may still be handling.
    silent = watch->receiver() == ReceiverWatch::Receiver::silent;
    spare.emplace(*connection, plain.spareKeys(), silent ? 2 : 1);
    capacity = spare->capacity();
    if (capacity == 0) {
      logger.error("The keymap has too few spare keycodes for characters that the layout lacks");
      fail();
    }
  }

  // Per set: whether a batch was bound to it.
  std::vector<bool> used(spare ? spare->sets() : 0);
  std::size_t set = 0;
  std::size_t changes = 0;
  std::u32string lastBatch;
  // A silent receiver gets each change of the keymap behind the keys sent before it, so its reads
  // of the keymap after the latest change show that it is running and handling those of `free`,
  // which were sent before that change, or has handled them.
  const auto settle = [&](std::size_t free) {
    if (!used[free]) return;
    xcb_flush(connection->get());
    if (!watch->awaitKeymapRead(changes, silentReceiverHandling, receiverPatience)) {
      logger.error("The focused window did not read the keymap within {} s",
                   receiverPatience.count());
      fail();
    }
  };
  KeyEvents keys(*connection);
  std::optional<KeyboardLayout> bound;
  for (std::size_t begin = 0; begin < characters->size();) {
    batch.clear();
    const std::size_t end = nextRun(*characters, begin, capacity, plain, batch);
    if (!batch.empty()) {
      keys.releaseShift();
      if (silent) settle(set);
      spare->bind(set, batch);
      lastBatch = batch;
      ++changes;
      used[set] = true;
      // The other sets still carry earlier batches, which this one must not type on.
      std::vector<xcb_keycode_t> others;
      for (std::size_t other = 0; other < spare->sets(); ++other)
        if (other != set)
          others.insert(others.end(), spare->keys(other).begin(), spare->keys(other).end());
      bound = KeyboardLayout::read(*connection, others);
      set = (set + 1) % spare->sets();
    }
    const KeyboardLayout& layout = bound ? *bound : plain;
    for (std::size_t index = begin; index < end; ++index) {
      const auto stroke = layout.keystrokeFor((*characters)[index]);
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
        logger.error("The focused window did not handle its keys within {} s",
                     receiverPatience.count());
        fail();
      }
    }
    begin = end;
  }
  // The latest batch has no change of the keymap behind it yet: the other set is given back first,
  // which puts one there.
  if (silent && changes > 0) {
    keys.releaseShift();
    settle(set);
    // A set that still has its own symbols would change nothing by being given back, which no
    // receiver need answer with a read; it gets the last batch's characters instead.
    spare->bind(set, used[set] ? std::u32string_view{} : std::u32string_view(lastBatch));
    used[set] = true;
    ++changes;
    settle((set + 1) % spare->sets());
  }
  keys.releaseShift();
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
