#include "crypto/digest.h"

#include <openssl/mem.h>
#include <openssl/sha.h>

namespace zavo {

Bytes sha256(ByteView bytes) {
  Bytes digest(sha256ByteCount);
  SHA256(bytes.data(), bytes.size(), digest.data());
  return digest;
}

Sha256::Sha256() : state_(std::make_unique<SHA256_CTX>()) { SHA256_Init(state_.get()); }

Sha256::Sha256(Sha256&&) noexcept = default;
Sha256& Sha256::operator=(Sha256&&) noexcept = default;
Sha256::~Sha256() = default;

void Sha256::add(ByteView bytes) { SHA256_Update(state_.get(), bytes.data(), bytes.size()); }

Bytes Sha256::finish() {
  Bytes digest(sha256ByteCount);
  SHA256_Final(digest.data(), state_.get());
  SHA256_Init(state_.get());
  return digest;
}

bool constantTimeEqual(ByteView a, ByteView b) {
  return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace zavo
