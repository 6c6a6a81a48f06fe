// Ed25519 signatures (RFC 8032). Any thread.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "base/bytes.h"

namespace zavo {

// Wipes its memory when it goes.
class Ed25519PrivateKey {
 public:
  static Ed25519PrivateKey generate();
  // Nothing unless the seed has 32 bytes.
  static std::optional<Ed25519PrivateKey> fromSeed(ByteView seed);

  Ed25519PrivateKey(const Ed25519PrivateKey&) = default;
  Ed25519PrivateKey& operator=(const Ed25519PrivateKey&) = default;
  ~Ed25519PrivateKey();

  ByteView seed() const { return ByteView(pair_).first(halfByteCount); }
  Bytes publicKey() const { return toBytes(ByteView(pair_).last(halfByteCount)); }

  Bytes sign(ByteView message) const;

 private:
  static constexpr std::size_t halfByteCount = 32;

  Ed25519PrivateKey() = default;

  // The seed, then the public key.
  std::array<std::uint8_t, 2 * halfByteCount> pair_;
};

// False too for a signature or a key of the wrong length.
[[nodiscard]] bool isValidEd25519Signature(ByteView signature, ByteView message,
                                           ByteView publicKey);

}  // namespace zavo
