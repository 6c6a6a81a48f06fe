#include "crypto/ed25519.h"

#include <openssl/curve25519.h>
#include <openssl/mem.h>

#include <stdexcept>

namespace zavo {

Ed25519PrivateKey Ed25519PrivateKey::generate() {
  Ed25519PrivateKey key;
  std::uint8_t publicKey[ED25519_PUBLIC_KEY_LEN];
  ED25519_keypair(publicKey, key.pair_.data());
  return key;
}

std::optional<Ed25519PrivateKey> Ed25519PrivateKey::fromSeed(ByteView seed) {
  if (seed.size() != halfByteCount) return std::nullopt;
  Ed25519PrivateKey key;
  std::uint8_t publicKey[ED25519_PUBLIC_KEY_LEN];
  ED25519_keypair_from_seed(publicKey, key.pair_.data(), seed.data());
  return key;
}

Ed25519PrivateKey::~Ed25519PrivateKey() { OPENSSL_cleanse(pair_.data(), pair_.size()); }

Bytes Ed25519PrivateKey::sign(ByteView message) const {
  Bytes signature(ED25519_SIGNATURE_LEN);
  if (!ED25519_sign(signature.data(), message.data(), message.size(), pair_.data()))
    throw std::runtime_error("Ed25519 signing failed");
  return signature;
}

bool isValidEd25519Signature(ByteView signature, ByteView message, ByteView publicKey) {
  return signature.size() == ED25519_SIGNATURE_LEN && publicKey.size() == ED25519_PUBLIC_KEY_LEN &&
         ED25519_verify(message.data(), message.size(), signature.data(), publicKey.data()) == 1;
}

}  // namespace zavo
