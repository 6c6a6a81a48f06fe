// Hashing bytes, and comparing secret ones. Any thread.
#pragma once

#include <cstddef>

#include "base/bytes.h"

namespace zavo {

inline constexpr std::size_t sha256ByteCount = 32;

Bytes sha256(ByteView bytes);

// Takes a time that depends on the lengths only, never on where the two differ.
bool constantTimeEqual(ByteView a, ByteView b);

}  // namespace zavo
