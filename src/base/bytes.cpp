#include "base/bytes.h"

#include <algorithm>

namespace zavo {

Bytes toBytes(ByteView bytes) { return {bytes.begin(), bytes.end()}; }

void append(Bytes& to, ByteView bytes) { to.insert(to.end(), bytes.begin(), bytes.end()); }

ByteView takeUpTo(ByteView& from, std::size_t count) {
  const ByteView taken = from.first(std::min(count, from.size()));
  from = from.subspan(taken.size());
  return taken;
}

std::string hexText(ByteView bytes) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string text;
  text.reserve(bytes.size() * 2);
  for (std::uint8_t byte : bytes) {
    text += digits[byte >> 4];
    text += digits[byte & 0x0F];
  }
  return text;
}

}  // namespace zavo
