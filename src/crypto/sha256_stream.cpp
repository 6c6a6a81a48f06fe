#include "crypto/sha256_stream.h"

#include <openssl/sha.h>

#include "crypto/digest.h"

namespace zavo {

struct Sha256Stream::State {
  SHA256_CTX context;
};

Sha256Stream::Sha256Stream() : state_(std::make_unique<State>()) { SHA256_Init(&state_->context); }
Sha256Stream::Sha256Stream(Sha256Stream&&) noexcept = default;
Sha256Stream& Sha256Stream::operator=(Sha256Stream&&) noexcept = default;
Sha256Stream::~Sha256Stream() = default;

void Sha256Stream::add(ByteView bytes) {
  SHA256_Update(&state_->context, bytes.data(), bytes.size());
}

Bytes Sha256Stream::finish() {
  Bytes digest(sha256ByteCount);
  SHA256_Final(digest.data(), &state_->context);
  SHA256_Init(&state_->context);
  return digest;
}

}  // namespace zavo
