#include "crypto/random.h"

#include <openssl/rand.h>

#include <cassert>

namespace zavo {

Bytes randomBytes(std::size_t count) {
  Bytes bytes(count);
  // BoringSSL ends the process rather than return weak bytes.
  RAND_bytes(bytes.data(), bytes.size());
  return bytes;
}

std::uint64_t randomBelow(std::uint64_t bound) {
  assert(bound > 0);
  // Scaling a 64-bit draw favours some results by one part; drawing again when the low half of the
  // product is below 2^64 mod `bound` removes exactly that excess.
  const std::uint64_t excess = -bound % bound;
  for (;;) {
    const auto product = __uint128_t{readBigEndian<std::uint64_t>(randomBytes(8))} * bound;
    if (static_cast<std::uint64_t>(product) >= excess)
      return static_cast<std::uint64_t>(product >> 64);
  }
}

Uuid randomUuid() {
  Uuid uuid = Uuid::fromLeadingBytes(randomBytes(16));
  uuid.bytes[6] = (uuid.bytes[6] & 0x0f) | 0x40;
  uuid.bytes[8] = (uuid.bytes[8] & 0x3f) | 0x80;
  return uuid;
}

}  // namespace zavo
