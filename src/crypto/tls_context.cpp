#include "crypto/tls_context.h"

#include <openssl/pool.h>
#include <openssl/ssl.h>

#include "crypto/boringssl.h"

namespace zavo {
namespace {

using LeafTest = std::function<bool(ByteView)>;

TLSContext makeContext() {
  TLSContext context(SSL_CTX_new(TLS_method()));
  require(context && SSL_CTX_set_min_proto_version(context.get(), TLS1_3_VERSION),
          "make a TLS context");
  return context;
}

// Where a context keeps, and in the end deletes, its `LeafTest`.
int leafTestSlot() {
  static const int slot = SSL_CTX_get_ex_new_index(
      0, nullptr, nullptr, nullptr, [](void*, void* test, CRYPTO_EX_DATA*, int, long, void*) {
        delete static_cast<LeafTest*>(test);
      });
  return slot;
}

ssl_verify_result_t verifyLeaf(SSL* connection, std::uint8_t* alert) {
  const auto& accepts =
      *static_cast<LeafTest*>(SSL_CTX_get_ex_data(SSL_get_SSL_CTX(connection), leafTestSlot()));
  ByteView der;
  if (const CRYPTO_BUFFER* leaf = sk_CRYPTO_BUFFER_value(SSL_get0_peer_certificates(connection), 0))
    der = {CRYPTO_BUFFER_data(leaf), CRYPTO_BUFFER_len(leaf)};
  if (accepts(der)) return ssl_verify_ok;
  *alert = SSL_AD_BAD_CERTIFICATE;
  return ssl_verify_invalid;
}

}  // namespace

void TLSContextDeleter::operator()(SSL_CTX* context) const { SSL_CTX_free(context); }

TLSContext makeServerTLSContext(const Certificate& certificate, const P256PrivateKey& key) {
  TLSContext context = makeContext();
  require(SSL_CTX_use_certificate(context.get(), certificate.native()) &&
              SSL_CTX_use_PrivateKey(context.get(), key.native()) &&
              SSL_CTX_check_private_key(context.get()),
          "use a certificate with its key");
  return context;
}

TLSContext makeClientTLSContext(LeafTest acceptsLeaf) {
  TLSContext context = makeContext();
  auto test = std::make_unique<LeafTest>(std::move(acceptsLeaf));
  require(SSL_CTX_set_ex_data(context.get(), leafTestSlot(), test.get()), "keep a leaf test");
  test.release();
  SSL_CTX_set_custom_verify(context.get(), SSL_VERIFY_PEER, verifyLeaf);
  return context;
}

}  // namespace zavo
