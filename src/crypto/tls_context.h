// The two TLS configurations of the project. Both refuse everything below TLS 1.3, and throw
// `CryptoError` when they cannot be made.
#pragma once

#include <functional>
#include <memory>

#include "crypto/certificate.h"

struct ssl_ctx_st;

namespace zavo {

struct TLSContextDeleter {
  void operator()(ssl_ctx_st* context) const;
};
using TLSContext = std::unique_ptr<ssl_ctx_st, TLSContextDeleter>;

// Presents the one certificate and asks for none.
TLSContext makeServerTLSContext(const Certificate& certificate, const P256PrivateKey& key);

// `acceptsLeaf` alone decides about the server: no authority, host name or further certificate is
// consulted. It runs inside the handshake, with no bytes if there is no leaf, and must not throw.
TLSContext makeClientTLSContext(std::function<bool(ByteView der)> acceptsLeaf);

}  // namespace zavo
