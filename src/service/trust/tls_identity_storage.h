// Where the record of the TLS identity is kept. Any thread; calls may block, and throw
// `HelperControlTLSIdentityError`.
#pragma once

#include <filesystem>
#include <optional>
#include <utility>

#include "platform/keychain.h"
#include "service/trust/tls_identity.h"

namespace zavo {

class HelperControlTLSIdentityStorage {
 public:
  virtual ~HelperControlTLSIdentityStorage() = default;

  virtual std::optional<Bytes> load() = 0;
  // Only where nothing is stored.
  virtual void save(ByteView record) = 0;
  // Only while the stored record is still `expected`. A storage that cannot promise that refuses.
  virtual void replace(ByteView record, const Bytes& expected);
};

class HelperKeychainControlTLSIdentityStorage final : public HelperControlTLSIdentityStorage {
 public:
  // The lock file that all the user's processes agree on.
  static std::filesystem::path renewalLockIn(const std::filesystem::path& userSupportFolder) {
    return userSupportFolder / "VantileHelper" / "lan-certificate-renewal.lock";
  }

  HelperKeychainControlTLSIdentityStorage(Keychain& keychain, KeychainItem item,
                                          std::filesystem::path renewalLockURL)
      : keychain_(keychain), item_(std::move(item)), renewalLockURL_(std::move(renewalLockURL)) {}

  std::optional<Bytes> load() override;
  void save(ByteView record) override;
  // Does not wait for the lock.
  void replace(ByteView record, const Bytes& expected) override;

 private:
  Keychain& keychain_;
  KeychainItem item_;
  std::filesystem::path renewalLockURL_;
};

}  // namespace zavo
