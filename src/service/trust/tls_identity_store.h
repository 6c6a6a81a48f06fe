// Creates the TLS identity once, checks it on every load, and renews it when asked. It never
// replaces one by itself, however broken: a new fingerprint means that every device has to be set
// up again.
// Keeps no state; calls may block, and throw `HelperControlTLSIdentityError`.
#pragma once

#include <filesystem>
#include <optional>

#include "crypto/certificate.h"
#include "service/trust/tls_identity_storage.h"

namespace zavo {

class HelperControlTLSIdentityStore {
 public:
  static constexpr const char* service = "com.brenquist.ZavoMacHelper.lan-control-tls";
  static constexpr const char* account = "control-tls-identity-v1";

  static HelperControlTLSIdentity generate(
      Date now, const std::optional<P256PrivateKey>& existingKey = std::nullopt);

  explicit HelperControlTLSIdentityStore(HelperControlTLSIdentityStorage& storage)
      : storage_(storage) {}

  // Both refuse an identity that is out of date.
  HelperControlTLSIdentity loadOrCreate(Date now) const;
  std::optional<HelperControlTLSIdentity> loadExisting(Date now) const;

  Bytes expiredCertificateFingerprint(Date now) const;
  // A new certificate for the same key, provided that the stored one is still the expired one that
  // the user was asked about.
  HelperControlTLSIdentity renewExpiredCertificate(const Bytes& expectedFingerprint,
                                                   Date now) const;

 private:
  std::optional<Bytes> loadRecord() const;

  HelperControlTLSIdentityStorage& storage_;
};

// The store over the keychain item where the helper keeps its control TLS identity, with the
// renewal lock in the user's support folder.
class HelperKeychainControlTLSIdentityStore {
 public:
  HelperKeychainControlTLSIdentityStore(Keychain& keychain,
                                        const std::filesystem::path& supportFolder)
      : storage_(keychain,
                 {HelperControlTLSIdentityStore::service, HelperControlTLSIdentityStore::account},
                 HelperKeychainControlTLSIdentityStorage::renewalLockIn(supportFolder)) {}

  const HelperControlTLSIdentityStore& store() const { return store_; }

 private:
  HelperKeychainControlTLSIdentityStorage storage_;
  HelperControlTLSIdentityStore store_{storage_};
};

}  // namespace zavo
