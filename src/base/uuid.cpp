#include "base/uuid.h"

#include <algorithm>
#include <charconv>

namespace zavo {
namespace {

constexpr std::size_t textLength = 36;

constexpr bool hyphenPrecedes(std::size_t byte) {
  return byte == 4 || byte == 6 || byte == 8 || byte == 10;
}

}  // namespace

std::optional<Uuid> Uuid::parse(std::string_view text) {
  if (text.size() != textLength) return std::nullopt;
  Uuid uuid;
  const char* next = text.data();
  for (std::size_t byte = 0; byte < uuid.bytes.size(); ++byte, next += 2) {
    if (hyphenPrecedes(byte) && *next++ != '-') return std::nullopt;
    if (std::from_chars(next, next + 2, uuid.bytes[byte], 16).ptr != next + 2) return std::nullopt;
  }
  return uuid;
}

Uuid Uuid::fromLeadingBytes(ByteView source) {
  Uuid uuid;
  std::ranges::copy(source.first(uuid.bytes.size()), uuid.bytes.begin());
  return uuid;
}

std::string Uuid::text(LetterCase letters) const {
  const char* digits = letters == LetterCase::lower ? "0123456789abcdef" : "0123456789ABCDEF";
  std::string text;
  text.reserve(textLength);
  for (std::size_t byte = 0; byte < bytes.size(); ++byte) {
    if (hyphenPrecedes(byte)) text += '-';
    text += digits[bytes[byte] >> 4];
    text += digits[bytes[byte] & 0xf];
  }
  return text;
}

}  // namespace zavo
