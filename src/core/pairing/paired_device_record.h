// What the helper keeps about one paired device.
#pragma once

#include <cstdint>
#include <optional>

#include "core/pairing/invitation_handshake.h"

namespace zavo {

class HelperPairedDeviceRecord {
 public:
  static constexpr std::int64_t currentSchemaVersion = 1;

  // Throws `bindingMismatch` for a receipt of another device.
  static void validate(const HelperInvitationBinding& receipt, const HelperIdentity& identity);

  // Throws as `validate` does.
  explicit HelperPairedDeviceRecord(
      HelperIdentity identity,
      std::optional<HelperInvitationBinding> invitationReceipt = std::nullopt);

  std::int64_t schemaVersion() const { return currentSchemaVersion; }
  const HelperIdentity& identity() const { return identity_; }
  const Uuid& id() const { return identity_.id(); }
  const Bytes& publicKey() const { return identity_.publicKey(); }
  // Present for a device that was paired by invitation.
  const std::optional<HelperInvitationBinding>& invitationReceipt() const {
    return invitationReceipt_;
  }

  bool operator==(const HelperPairedDeviceRecord&) const = default;

  static constexpr auto jsonFields() {
    using Self = HelperPairedDeviceRecord;
    return std::tuple{
        json::Field{"schemaVersion", &Self::schemaVersion},
        json::Field{"id", &Self::id},
        json::Field{"publicKey", &Self::publicKey},
        json::Field{"invitationReceipt", &Self::invitationReceipt},
    };
  }
  // Whatever is wrong inside the object is a `HelperPairingInvitationError`.
  static HelperPairedDeviceRecord fromJSON(const json::Value& object);

 private:
  HelperIdentity identity_;
  std::optional<HelperInvitationBinding> invitationReceipt_;
};

}  // namespace zavo
