#include "platform/linux/typed_text.h"

#include <utf8proc.h>

namespace zavo {
namespace {

constexpr bool isControl(char32_t character) {
  return character < 0x20 || (character >= 0x7f && character < 0xa0);
}

constexpr bool isEditingKey(char32_t character) {
  return character == U'\t' || character == U'\b' || character == U'\x1b' || character == U'\x7f';
}

}  // namespace

std::optional<std::u32string> typedCharacters(std::string_view text) {
  std::u32string characters;
  characters.reserve(text.size());
  const auto* bytes = reinterpret_cast<const utf8proc_uint8_t*>(text.data());
  auto remaining = static_cast<utf8proc_ssize_t>(text.size());
  bool afterCarriageReturn = false;
  while (remaining > 0) {
    utf8proc_int32_t codePoint = 0;
    const utf8proc_ssize_t length = utf8proc_iterate(bytes, remaining, &codePoint);
    if (length <= 0) return std::nullopt;
    bytes += length;
    remaining -= length;

    const auto character = static_cast<char32_t>(codePoint);
    const bool carriageReturn = character == U'\r';
    if (character == U'\n' && afterCarriageReturn) {
      afterCarriageReturn = false;
      continue;
    }
    afterCarriageReturn = carriageReturn;
    if (carriageReturn || character == U'\n')
      characters.push_back(U'\n');
    else if (isEditingKey(character) || !isControl(character))
      characters.push_back(character);
    else
      return std::nullopt;
  }
  return characters;
}

xkb_keysym_t keysymTyping(char32_t character) {
  if (character == U'\t') return XKB_KEY_Tab;
  if (character == U'\n') return XKB_KEY_Return;
  if (character == U'\b') return XKB_KEY_BackSpace;
  if (character == U'\x1b') return XKB_KEY_Escape;
  if (character == U'\x7f') return XKB_KEY_Delete;
  return xkb_utf32_to_keysym(character);
}

}  // namespace zavo
