// P-256 keys and the self-signed X.509 certificates that peers pin by their digest. Any thread.
// What BoringSSL cannot do or read is a `CryptoError`.
#pragma once

#include <chrono>
#include <memory>
#include <stdexcept>
#include <string_view>

#include "base/bytes.h"

struct evp_pkey_st;
struct x509_st;

namespace zavo {

struct CryptoError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

class P256PrivateKey {
 public:
  static P256PrivateKey generate();
  // PKCS#8, both ways.
  static P256PrivateKey fromDER(ByteView der);
  Bytes der() const;

  evp_pkey_st* native() const { return key_.get(); }

 private:
  explicit P256PrivateKey(evp_pkey_st* adopted);

  std::shared_ptr<evp_pkey_st> key_;
};

class Certificate {
 public:
  struct Validity {
    std::chrono::sys_seconds notBefore;
    std::chrono::sys_seconds notAfter;
  };

  // Version 3, with a random serial number. It may sign, and is no authority.
  static Certificate selfSigned(std::string_view commonName, Validity validity,
                                const P256PrivateKey& key);
  static Certificate fromDER(ByteView der);
  Bytes der() const;

  Validity validity() const;
  bool belongsTo(const P256PrivateKey& key) const;
  // Whether it names itself as its issuer and bears its own key's signature.
  bool isSelfSigned() const;

  x509_st* native() const { return certificate_.get(); }

 private:
  explicit Certificate(x509_st* adopted);

  std::shared_ptr<x509_st> certificate_;
};

}  // namespace zavo
