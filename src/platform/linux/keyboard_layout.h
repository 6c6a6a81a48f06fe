// The keyboard as the focused window will read it: which key, with or without Shift, gives a
// character in the current group and with the current locks. A snapshot: read it again after
// every change of the keymap.
//
// The layout is worked out with the same library and rules that toolkits use to turn a key into
// text, so Caps Lock, Num Lock and the group count as they do there. Keypad keys are never chosen,
// because a terminal in application keypad mode sends them as escape sequences.
//
// Used by one thread at a time.
#pragma once

#include <xcb/xcb.h>
#include <xkbcommon/xkbcommon.h>

#include <memory>
#include <optional>
#include <set>
#include <span>
#include <unordered_map>
#include <vector>

#include "platform/linux/x_connection.h"

namespace zavo {

class KeyboardLayout {
 public:
  struct Keystroke {
    xcb_keycode_t key = 0;
    bool shifted = false;
    bool operator==(const Keystroke&) const = default;
  };

  // The core keyboard's keymap and state now, with no keystroke on the `unused` keys. Throws
  // `Error<MacTextInjectionError>` (`injectionFailed`) when the server does not describe its
  // keyboard.
  static KeyboardLayout read(const XConnection& connection,
                             std::span<const xcb_keycode_t> unused = {});

  std::optional<Keystroke> keystrokeFor(char32_t character) const;

  // The keycodes that carry no symbol and drive no modifier, in ascending order.
  std::vector<xcb_keycode_t> spareKeys() const;

  // A key that sets Shift, if the layout has one. Without it only unshifted keystrokes exist.
  std::optional<xcb_keycode_t> shiftKey() const { return shiftKey_; }

  // Whether a modifier is held down or latched. Typing then would give shortcuts, or characters
  // of the wrong level.
  bool modifiersHeld() const { return modifiersHeld_; }

 private:
  struct Unref {
    void operator()(xkb_context* context) const { xkb_context_unref(context); }
    void operator()(xkb_keymap* keymap) const { xkb_keymap_unref(keymap); }
    void operator()(xkb_state* state) const { xkb_state_unref(state); }
  };

  KeyboardLayout() = default;
  void index(xkb_state& live, std::optional<xkb_mod_mask_t> shift,
             std::span<const xcb_keycode_t> unused);

  std::unique_ptr<xkb_context, Unref> context_;
  std::unique_ptr<xkb_keymap, Unref> keymap_;
  std::unordered_map<char32_t, Keystroke> keystrokes_;
  std::set<xcb_keycode_t> modifierKeys_;
  std::optional<xcb_keycode_t> shiftKey_;
  bool modifiersHeld_ = false;
};

}  // namespace zavo
