// The keycodes that the layout leaves unused, lent to the characters that it lacks, a batch at a
// time, and given back as they were.
//
// Each key carries two characters, one on each Shift level, under the ALPHABETIC key type. That
// type consumes Caps Lock, so no receiver changes the case of what it carries: Caps Lock only swaps
// the levels, which the keyboard layout read afterwards accounts for.
//
// The keys may be split into disjoint sets, contiguous runs of keycodes, each bound on its own:
// binding one set leaves the characters of the others where they are, for a receiver that may
// still be handling keys on them. The last key may be kept out of the sets as a mark, which changes
// the keymap without touching any character: a change behind keys just sent, for a receiver that
// shows only that it read the keymap after it.
//
// One XKB request rewrites the whole span of a set, from its first spare keycode to its last, the
// keys in between written back as they are. A batch thus reaches every client as a single change
// of the keymap, and the receiver reads it once.
//
// Used by one thread at a time.
#pragma once

#include <xcb/xcb.h>

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "platform/linux/x_connection.h"

namespace zavo {

class SpareKeyBindings {
 public:
  // `keys` in ascending order, split into `sets` sets (at least one) of nearly equal size, all but
  // the last when `withMark`. Throws `Error<MacTextInjectionError>` (`injectionFailed`) when the
  // keys cannot be read.
  SpareKeyBindings(const XConnection& connection, std::vector<xcb_keycode_t> keys,
                   std::size_t sets = 1, bool withMark = false);
  // Gives the keys back, if they are still lent.
  ~SpareKeyBindings();

  SpareKeyBindings(const SpareKeyBindings&) = delete;
  SpareKeyBindings& operator=(const SpareKeyBindings&) = delete;

  std::size_t sets() const { return sets_.size(); }
  // How many characters one set carries; zero when there are fewer keys than sets.
  std::size_t capacity() const;
  // Every key lent, of all sets and the mark.
  std::span<const xcb_keycode_t> allKeys() const { return keys_; }
  // The keys of `set`.
  std::span<const xcb_keycode_t> keys(std::size_t set) const { return sets_.at(set); }

  // Binds the characters, at most `capacity()` of them, to the keys of `set`, in place of those
  // bound there before. Throws `Error<MacTextInjectionError>` (`injectionFailed`) when the server
  // refuses.
  void bind(std::size_t set, std::u32string_view characters);

  // Changes the keymap once, on the mark alone, which flips between its own symbols and one that
  // no text holds. Needs `withMark`. Throws like `bind`.
  void mark();

  // Puts every key back as it was. Throws like `bind`.
  void restore();

 private:
  // One key's symbols as the XKB protocol writes them.
  using SymbolMap = std::vector<std::uint8_t>;

  // Writes `maps` to the keycodes from `first` on.
  void write(xcb_keycode_t first, std::span<const SymbolMap> maps) const;

  const XConnection& connection_;
  std::vector<xcb_keycode_t> keys_;
  std::vector<std::span<const xcb_keycode_t>> sets_;
  xcb_keycode_t minimumKeycode_ = 0;
  xcb_keycode_t maximumKeycode_ = 0;
  // From `keys_.front()` to `keys_.back()`, as they were and as they are now.
  std::vector<SymbolMap> original_;
  std::vector<SymbolMap> current_;
  bool withMark_ = false;
  bool lent_ = false;
};

}  // namespace zavo
