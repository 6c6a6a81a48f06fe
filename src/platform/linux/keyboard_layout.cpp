#include "platform/linux/keyboard_layout.h"

#include <xkbcommon/xkbcommon-x11.h>

#include <algorithm>
#include <span>

#include "base/error.h"
#include "platform/text_injector.h"

namespace zavo {
namespace {

constexpr bool isKeypad(xkb_keysym_t keysym) {
  return keysym >= XKB_KEY_KP_Space && keysym <= XKB_KEY_KP_Equal;
}

// The character a key gives in `state`, if it gives one that can be typed.
std::optional<char32_t> typedBy(xkb_state& state, xkb_keycode_t key) {
  const xkb_keysym_t keysym = xkb_state_key_get_one_sym(&state, key);
  if (keysym == XKB_KEY_NoSymbol || isKeypad(keysym)) return std::nullopt;
  if (keysym == XKB_KEY_Tab) return U'\t';
  if (keysym == XKB_KEY_Return) return U'\n';
  if (keysym == XKB_KEY_BackSpace) return U'\b';
  if (keysym == XKB_KEY_Escape) return U'\x1b';
  if (keysym == XKB_KEY_Delete) return U'\x7f';
  const char32_t character = xkb_state_key_get_utf32(&state, key);
  if (character < 0x20 || (character >= 0x7f && character < 0xa0)) return std::nullopt;
  return character;
}

}  // namespace

KeyboardLayout KeyboardLayout::read(const XConnection& connection,
                                    std::span<const xcb_keycode_t> unused) {
  xcb_connection_t* x = connection.get();
  const auto fail = [] { throwError(MacTextInjectionError::injectionFailed); };
  if (!xkb_x11_setup_xkb_extension(x, XKB_X11_MIN_MAJOR_XKB_VERSION, XKB_X11_MIN_MINOR_XKB_VERSION,
                                   XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS, nullptr, nullptr, nullptr,
                                   nullptr))
    fail();
  const std::int32_t device = xkb_x11_get_core_keyboard_device_id(x);
  if (device < 0) fail();

  KeyboardLayout layout;
  layout.context_.reset(xkb_context_new(XKB_CONTEXT_NO_DEFAULT_INCLUDES));
  if (!layout.context_) fail();
  layout.keymap_.reset(xkb_x11_keymap_new_from_device(layout.context_.get(), x, device,
                                                      XKB_KEYMAP_COMPILE_NO_FLAGS));
  if (!layout.keymap_) fail();
  std::unique_ptr<xkb_state, Unref> live(
      xkb_x11_state_new_from_device(layout.keymap_.get(), x, device));
  if (!live) fail();

  auto modifiers = xReply(connection, xcb_get_modifier_mapping_reply, xcb_get_modifier_mapping(x));
  if (!modifiers) fail();
  const std::span keys(
      xcb_get_modifier_mapping_keycodes(modifiers.get()),
      static_cast<std::size_t>(xcb_get_modifier_mapping_keycodes_length(modifiers.get())));
  for (xcb_keycode_t key : keys)
    if (key != 0) layout.modifierKeys_.insert(key);
  // The first row of the modifier map holds the keys that set Shift.
  for (xcb_keycode_t key : keys.first(modifiers->keycodes_per_modifier))
    if (key != 0 && !layout.shiftKey_) layout.shiftKey_ = key;

  layout.modifiersHeld_ = xkb_state_serialize_mods(live.get(), XKB_STATE_MODS_DEPRESSED) != 0 ||
                          xkb_state_serialize_mods(live.get(), XKB_STATE_MODS_LATCHED) != 0;

  std::optional<xkb_mod_mask_t> shift;
  if (const xkb_mod_index_t index =
          xkb_keymap_mod_get_index(layout.keymap_.get(), XKB_MOD_NAME_SHIFT);
      index != XKB_MOD_INVALID && layout.shiftKey_)
    shift = xkb_mod_mask_t{1} << index;
  layout.index(*live, shift, unused);
  return layout;
}

void KeyboardLayout::index(xkb_state& live, std::optional<xkb_mod_mask_t> shift,
                           std::span<const xcb_keycode_t> unused) {
  std::unique_ptr<xkb_state, Unref> trial(xkb_state_new(keymap_.get()));
  if (!trial) throwError(MacTextInjectionError::injectionFailed);
  const auto mods = [&](xkb_state_component part) { return xkb_state_serialize_mods(&live, part); };
  const auto group = [&](xkb_state_component part) {
    return xkb_state_serialize_layout(&live, part);
  };

  // Unshifted keystrokes first, so that they win where both give a character.
  for (const bool shifted : {false, true}) {
    if (shifted && !shift) break;
    xkb_state_update_mask(trial.get(), mods(XKB_STATE_MODS_DEPRESSED) | (shifted ? *shift : 0),
                          mods(XKB_STATE_MODS_LATCHED), mods(XKB_STATE_MODS_LOCKED),
                          group(XKB_STATE_LAYOUT_DEPRESSED), group(XKB_STATE_LAYOUT_LATCHED),
                          group(XKB_STATE_LAYOUT_LOCKED));
    const xkb_keycode_t last = xkb_keymap_max_keycode(keymap_.get());
    for (xkb_keycode_t key = xkb_keymap_min_keycode(keymap_.get()); key <= last && key <= 255;
         ++key) {
      if (modifierKeys_.contains(static_cast<xcb_keycode_t>(key)) ||
          std::ranges::find(unused, static_cast<xcb_keycode_t>(key)) != unused.end())
        continue;
      if (const auto character = typedBy(*trial, key))
        keystrokes_.try_emplace(*character, Keystroke{static_cast<xcb_keycode_t>(key), shifted});
    }
  }
}

std::optional<KeyboardLayout::Keystroke> KeyboardLayout::keystrokeFor(char32_t character) const {
  const auto found = keystrokes_.find(character);
  if (found == keystrokes_.end()) return std::nullopt;
  return found->second;
}

std::vector<xcb_keycode_t> KeyboardLayout::spareKeys() const {
  std::vector<xcb_keycode_t> spare;
  const xkb_keycode_t last = xkb_keymap_max_keycode(keymap_.get());
  for (xkb_keycode_t key = std::max<xkb_keycode_t>(xkb_keymap_min_keycode(keymap_.get()), 8);
       key <= last && key <= 255; ++key)
    if (xkb_keymap_num_layouts_for_key(keymap_.get(), key) == 0 &&
        !modifierKeys_.contains(static_cast<xcb_keycode_t>(key)))
      spare.push_back(static_cast<xcb_keycode_t>(key));
  return spare;
}

}  // namespace zavo
