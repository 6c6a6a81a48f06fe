#include "service/trust/identity_store.h"

#include "crypto/digest.h"

namespace zavo {

HelperIdentity HelperKeychainIdentityStore::identity(const Ed25519PrivateKey& privateKey) {
  return {Uuid::fromLeadingBytes(sha256(privateKey.publicKey())), privateKey.publicKey()};
}

HelperKeychainIdentityStore::Credentials HelperKeychainIdentityStore::loadOrCreate() const {
  const Ed25519PrivateKey key = mapKeychainErrors([&] { return loadOrCreateKey(); });
  return {identity(key), key};
}

Ed25519PrivateKey HelperKeychainIdentityStore::loadOrCreateKey() const {
  if (const auto stored = keychain_.read(item_)) {
    const auto key = Ed25519PrivateKey::fromSeed(*stored);
    if (!key) throwError(HelperKeychainIdentityError::invalidPrivateKey);
    return *key;
  }
  const auto key = Ed25519PrivateKey::generate();
  // Not `save`, which would overwrite a key that another process has stored since our read.
  keychain_.add(item_, key.seed());
  return key;
}

void HelperKeychainIdentityStore::save(const Ed25519PrivateKey& privateKey) const {
  mapKeychainErrors([&] { keychain_.write(item_, privateKey.seed()); });
}

void HelperKeychainIdentityStore::remove() const {
  mapKeychainErrors([&] { keychain_.remove(item_); });
}

}  // namespace zavo
