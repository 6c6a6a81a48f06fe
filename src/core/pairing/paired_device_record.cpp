#include "core/pairing/paired_device_record.h"

#include "base/error.h"

namespace zavo {

void HelperPairedDeviceRecord::validate(const HelperInvitationBinding& receipt,
                                        const HelperIdentity& identity) {
  if (receipt.deviceIdentity() != identity)
    throwError(HelperPairingInvitationError::bindingMismatch);
}

HelperPairedDeviceRecord::HelperPairedDeviceRecord(
    HelperIdentity identity, std::optional<HelperInvitationBinding> invitationReceipt)
    : identity_(std::move(identity)), invitationReceipt_(std::move(invitationReceipt)) {
  if (invitationReceipt_) validate(*invitationReceipt_, identity_);
}

HelperPairedDeviceRecord HelperPairedDeviceRecord::fromJSON(const json::Value& object) {
  object.requireObject();
  return mapForeignErrors(HelperPairingInvitationError::malformed, [&] {
    const auto version = json::read<std::optional<std::int64_t>>(object["schemaVersion"]);
    if (version && version != currentSchemaVersion)
      throwError(HelperPairingInvitationError::unsupportedVersion);
    // The record spells its identity's two keys out beside its own.
    auto identity = json::read<HelperIdentity>(object);
    auto receipt = json::read<std::optional<HelperInvitationBinding>>(object["invitationReceipt"]);
    return HelperPairedDeviceRecord(std::move(identity), std::move(receipt));
  });
}

}  // namespace zavo
