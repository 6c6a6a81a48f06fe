// One party of the protocol, the helper or a device. Two identities are the same party only when
// both the id and the key are equal.
#pragma once

#include <compare>
#include <cstdint>

#include "base/bytes.h"
#include "base/uuid.h"
#include "core/wire/json.h"

namespace zavo {

class HelperIdentity {
 public:
  static constexpr std::int64_t publicKeyByteCount = 32;

  // Throws `invalidPublicKeyLength`.
  HelperIdentity(Uuid id, Bytes publicKey);

  const Uuid& id() const { return id_; }
  // A raw Ed25519 key.
  const Bytes& publicKey() const { return publicKey_; }

  auto operator<=>(const HelperIdentity&) const = default;

  static constexpr auto jsonFields() {
    return std::tuple{json::Field{"id", &HelperIdentity::id},
                      json::Field{"publicKey", &HelperIdentity::publicKey}};
  }

 private:
  Uuid id_;
  Bytes publicKey_;
};

}  // namespace zavo
