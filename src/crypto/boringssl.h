// For this folder's own sources: how BoringSSL's results are checked.
#pragma once

#include <openssl/err.h>

#include <string>

#include "crypto/certificate.h"

#ifndef OPENSSL_IS_BORINGSSL
#error "These are OpenSSL's headers; the project needs BoringSSL's."
#endif

namespace zavo {

// A failure stays in the thread's error queue, where the next TLS call would take it for its own.
inline bool succeeded(bool result) {
  if (!result) ERR_clear_error();
  return result;
}

inline void require(bool result, const char* task) {
  if (!succeeded(result)) throw CryptoError(std::string("cannot ") + task);
}

}  // namespace zavo
