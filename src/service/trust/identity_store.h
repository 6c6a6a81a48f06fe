// The helper's one long-lived signing key. Losing it makes the helper a stranger to every paired
// device, so loading never replaces it, not even when it is unusable.
// Keeps no state; calls may block on the keychain, and throw `HelperKeychainIdentityError`.
#pragma once

#include <utility>

#include "core/wire/identity.h"
#include "crypto/ed25519.h"
#include "service/trust/keychain_identity_error.h"

namespace zavo {

class HelperKeychainIdentityStore {
 public:
  struct Credentials {
    HelperIdentity identity;
    Ed25519PrivateKey privateKey;
  };

  // The id is the first half of the public key's SHA-256, with no version bits set.
  static HelperIdentity identity(const Ed25519PrivateKey& privateKey);

  HelperKeychainIdentityStore(Keychain& keychain, KeychainItem item)
      : keychain_(keychain), item_(std::move(item)) {}

  Credentials loadOrCreate() const;
  void save(const Ed25519PrivateKey& privateKey) const;
  void remove() const;

 private:
  Ed25519PrivateKey loadOrCreateKey() const;

  Keychain& keychain_;
  KeychainItem item_;
};

}  // namespace zavo
