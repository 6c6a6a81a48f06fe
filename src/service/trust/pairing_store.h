// The paired devices, one keychain item each. Nothing is cached, so a record that is removed from
// the keyring takes effect with the next request.
// Calls may block on the keychain, and throw `HelperKeychainIdentityError`.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/pairing/paired_device_record.h"
#include "service/trust/pairing_record_backend.h"

namespace zavo {

class HelperKeychainPairingStore {
 public:
  static constexpr std::size_t maximumRecordByteCount = 8'192;

  HelperKeychainPairingStore(std::unique_ptr<HelperPairingRecordBackend> backend,
                             std::string service, std::string accountPrefix)
      : backend_(std::move(backend)),
        service_(std::move(service)),
        accountPrefix_(std::move(accountPrefix)) {}
  HelperKeychainPairingStore(Keychain& keychain, std::string service, std::string accountPrefix)
      : HelperKeychainPairingStore(std::make_unique<SecurityPairingRecordBackend>(keychain),
                                   std::move(service), std::move(accountPrefix)) {}

  // After pairing by display code. Replaces a record with another key, and keeps the receipt of one
  // with the same.
  void save(const HelperIdentity& device) const;
  // After pairing by invitation. Throws `identityConflict` over a record with another key, and
  // `bindingMismatch` for another device's receipt.
  void save(const HelperIdentity& device, const HelperInvitationBinding& receipt) const;

  // In the order of their ids. One damaged record fails the whole load.
  std::vector<HelperIdentity> loadAll() const;
  std::optional<HelperPairedDeviceRecord> loadRecord(const Uuid& deviceID) const;

  void remove(const HelperIdentity& device) const;

 private:
  KeychainItem itemOf(const Uuid& deviceID) const;
  HelperPairedDeviceRecord decode(const std::string& account, ByteView stored) const;
  void write(const HelperPairedDeviceRecord& record) const;

  std::unique_ptr<HelperPairingRecordBackend> backend_;
  std::string service_;
  std::string accountPrefix_;
};

}  // namespace zavo
