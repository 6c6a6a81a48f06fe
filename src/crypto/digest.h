// Hashing bytes, and comparing secret ones. Any thread.
#pragma once

#include <cstddef>
#include <memory>

#include "base/bytes.h"

struct sha256_state_st;

namespace zavo {

inline constexpr std::size_t sha256ByteCount = 32;

Bytes sha256(ByteView bytes);

// The same for bytes that arrive in pieces, such as a file on its way. One owner at a time.
class Sha256 {
 public:
  Sha256();
  Sha256(Sha256&&) noexcept;
  Sha256& operator=(Sha256&&) noexcept;
  ~Sha256();

  void add(ByteView bytes);
  // The digest of all that was added. The hash starts afresh afterwards.
  Bytes finish();

 private:
  std::unique_ptr<sha256_state_st> state_;
};

// Takes a time that depends on the lengths only, never on where the two differ.
bool constantTimeEqual(ByteView a, ByteView b);

}  // namespace zavo
