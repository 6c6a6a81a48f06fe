// Where the bytes of paired-device records are kept. Throws `HelperKeychainIdentityError`.
#pragma once

#include "service/trust/keychain_identity_error.h"

namespace zavo {

class HelperPairingRecordBackend {
 public:
  virtual ~HelperPairingRecordBackend() = default;

  virtual std::optional<Bytes> read(const KeychainItem& item) = 0;
  // By account. One operation rather than a listing and a read for each, because it runs for every
  // signed request and so sets the pace of a file transfer.
  virtual std::map<std::string, Bytes> readAll(const std::string& service,
                                               std::string_view accountPrefix) = 0;
  virtual void write(const KeychainItem& item, ByteView data) = 0;
  // A missing item is no error.
  virtual void remove(const KeychainItem& item) = 0;
};

class SecurityPairingRecordBackend final : public HelperPairingRecordBackend {
 public:
  explicit SecurityPairingRecordBackend(Keychain& keychain) : keychain_(keychain) {}

  std::optional<Bytes> read(const KeychainItem& item) override;
  std::map<std::string, Bytes> readAll(const std::string& service,
                                       std::string_view accountPrefix) override;
  void write(const KeychainItem& item, ByteView data) override;
  // Throws `invalidRecord` when the item is there twice.
  void remove(const KeychainItem& item) override;

 private:
  Keychain& keychain_;
};

}  // namespace zavo
