#include "service/trust/pairing_store.h"

namespace zavo {

void HelperKeychainPairingStore::save(const HelperIdentity& device) const {
  const auto existing = loadRecord(device.id());
  write(existing && existing->identity() == device ? *existing : HelperPairedDeviceRecord(device));
}

void HelperKeychainPairingStore::save(const HelperIdentity& device,
                                      const HelperInvitationBinding& receipt) const {
  const HelperPairedDeviceRecord record(device, receipt);
  const auto existing = loadRecord(device.id());
  if (existing && existing->identity() != device)
    throwError(HelperKeychainIdentityError::identityConflict);
  write(record);
}

std::vector<HelperIdentity> HelperKeychainPairingStore::loadAll() const {
  std::vector<HelperIdentity> devices;
  for (const auto& [account, stored] : backend_->readAll(service_, accountPrefix_))
    devices.push_back(decode(account, stored).identity());
  return devices;
}

std::optional<HelperPairedDeviceRecord> HelperKeychainPairingStore::loadRecord(
    const Uuid& deviceID) const {
  const KeychainItem item = itemOf(deviceID);
  const auto stored = backend_->read(item);
  if (!stored) return std::nullopt;
  return decode(item.account, *stored);
}

void HelperKeychainPairingStore::remove(const HelperIdentity& device) const {
  backend_->remove(itemOf(device.id()));
}

KeychainItem HelperKeychainPairingStore::itemOf(const Uuid& deviceID) const {
  return {.service = service_, .account = accountPrefix_ + HelperWireFormats::uuidString(deviceID)};
}

HelperPairedDeviceRecord HelperKeychainPairingStore::decode(const std::string& account,
                                                            ByteView stored) const {
  constexpr auto invalidRecord = HelperKeychainIdentityError::invalidRecord;
  if (stored.size() > maximumRecordByteCount) throwError(invalidRecord);
  auto record =
      mapErrors(invalidRecord, [&] { return json::decode<HelperPairedDeviceRecord>(stored); });
  if (itemOf(record.id()).account != account) throwError(invalidRecord);
  return record;
}

void HelperKeychainPairingStore::write(const HelperPairedDeviceRecord& record) const {
  backend_->write(itemOf(record.id()), json::encode(record));
}

}  // namespace zavo
