#include "service/trust/pairing_record_backend.h"

namespace zavo {

std::optional<Bytes> SecurityPairingRecordBackend::read(const KeychainItem& item) {
  return mapKeychainErrors([&] { return keychain_.read(item); });
}

std::map<std::string, Bytes> SecurityPairingRecordBackend::readAll(const std::string& service,
                                                                   std::string_view accountPrefix) {
  return mapKeychainErrors([&] { return keychain_.readAll(service, accountPrefix); });
}

void SecurityPairingRecordBackend::write(const KeychainItem& item, ByteView data) {
  mapKeychainErrors([&] { keychain_.write(item, data); });
}

void SecurityPairingRecordBackend::remove(const KeychainItem& item) {
  mapKeychainErrors([&] {
    if (keychain_.count(item) > 1) throwError(HelperKeychainIdentityError::invalidRecord);
    keychain_.remove(item);
  });
}

}  // namespace zavo
