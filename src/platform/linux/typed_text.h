// What typing a text means, character by character: the keysym that gives each one.
//
// A tab is the Tab key and a line break (LF, CR or CR LF) the Return key. Escape (U+001B),
// Backspace (U+0008) and Delete (U+007F) are the keys of those names, so that the receiver gets
// them as it would from the keyboard. Every other control character is refused: no key gives one
// without a modifier, and with one it is a shortcut rather than a character.
#pragma once

#include <xkbcommon/xkbcommon.h>

#include <optional>
#include <string>
#include <string_view>

namespace zavo {

// The characters to type, with line breaks as U+000A. Nothing when `text` is not UTF-8 or holds
// a character that no key types.
std::optional<std::u32string> typedCharacters(std::string_view text);

// The keysym that a key bound to `character` carries.
xkb_keysym_t keysymTyping(char32_t character);

}  // namespace zavo
