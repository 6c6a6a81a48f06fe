// Byte strings, and the big-endian integers that every binary format of the protocol uses.
#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zavo {

using Bytes = std::vector<std::uint8_t>;
using ByteView = std::span<const std::uint8_t>;

inline ByteView asBytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

inline std::string_view asText(ByteView bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

Bytes toBytes(ByteView bytes);
inline Bytes toBytes(std::string_view text) { return toBytes(asBytes(text)); }

void append(Bytes& to, ByteView bytes);

// Two lower-case hexadecimal digits for each byte, without separators.
std::string hexText(ByteView bytes);

// Removes the first `count` bytes from `from`, or all of them if it has fewer, and returns them.
ByteView takeUpTo(ByteView& from, std::size_t count);

template <std::unsigned_integral Integer>
void appendBigEndian(Bytes& to, Integer value) {
  for (std::size_t byte = sizeof value; byte-- > 0;)
    to.push_back(static_cast<std::uint8_t>(value >> (8 * byte)));
}

// The caller has checked that `bytes` is long enough.
template <std::unsigned_integral Integer>
Integer readBigEndian(ByteView bytes) {
  Integer value = 0;
  for (std::uint8_t byte : bytes.first<sizeof value>())
    value = static_cast<Integer>(value << 8 | byte);
  return value;
}

}  // namespace zavo
