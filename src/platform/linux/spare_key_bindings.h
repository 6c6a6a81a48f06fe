// The keycodes that the layout leaves unused, lent to the characters that it lacks, a batch at a
// time, and given back as they were.
//
// Each key carries two characters, one on each Shift level, under the ALPHABETIC key type. That
// type consumes Caps Lock, so no receiver changes the case of what it carries: Caps Lock only swaps
// the levels, which the keyboard layout read afterwards accounts for.
//
// One XKB request rewrites the whole span from the first spare keycode to the last, the keys in
// between written back as they are. A batch thus reaches every client as a single change of the
// keymap, and the receiver reads it once.
//
// Used by one thread at a time.
#pragma once

#include <xcb/xcb.h>

#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/linux/x_connection.h"

namespace zavo {

class SpareKeyBindings {
 public:
  // Throws `Error<MacTextInjectionError>` (`injectionFailed`) when the keys cannot be read.
  SpareKeyBindings(const XConnection& connection, std::vector<xcb_keycode_t> keys);
  // Gives the keys back, if they are still lent.
  ~SpareKeyBindings();

  SpareKeyBindings(const SpareKeyBindings&) = delete;
  SpareKeyBindings& operator=(const SpareKeyBindings&) = delete;

  std::size_t capacity() const { return 2 * keys_.size(); }

  // Binds the characters, at most `capacity()` of them, in place of those bound before. Throws
  // `Error<MacTextInjectionError>` (`injectionFailed`) when the server refuses.
  void bind(std::u32string_view characters);

  // Puts every key back as it was. Throws like `bind`.
  void restore();

 private:
  // One key's symbols as the XKB protocol writes them.
  using SymbolMap = std::vector<std::uint8_t>;

  void write(const std::vector<SymbolMap>& maps) const;

  const XConnection& connection_;
  std::vector<xcb_keycode_t> keys_;
  xcb_keycode_t minimumKeycode_ = 0;
  xcb_keycode_t maximumKeycode_ = 0;
  // From `keys_.front()` to `keys_.back()`, as they were.
  std::vector<SymbolMap> original_;
  bool lent_ = false;
};

}  // namespace zavo
