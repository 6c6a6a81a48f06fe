#include "crypto/digest.h"

#include <openssl/mem.h>
#include <openssl/sha.h>

namespace zavo {

Bytes sha256(ByteView bytes) {
  Bytes digest(sha256ByteCount);
  SHA256(bytes.data(), bytes.size(), digest.data());
  return digest;
}

bool constantTimeEqual(ByteView a, ByteView b) {
  return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace zavo
