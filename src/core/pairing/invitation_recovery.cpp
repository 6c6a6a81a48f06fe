#include "core/pairing/invitation_recovery.h"

#include "base/error.h"

namespace zavo::HelperInvitationRecovery {

using enum HelperPairingInvitationError;

Bytes encode(const HelperInvitationBinding& binding) {
  Bytes payload = json::encode(binding);
  if (payload.size() > maximumPayloadByteCount) throwError(oversized);
  return payload;
}

HelperInvitationBinding decode(ByteView payload) {
  if (payload.size() > maximumPayloadByteCount) throwError(malformed);
  auto binding =
      mapErrors(malformed, [&] { return json::decode<HelperInvitationBinding>(payload); });
  if (!std::ranges::equal(json::encode(binding), payload)) throwError(malformed);
  return binding;
}

bool matches(const HelperPairedDeviceRecord& record, const HelperInvitationBinding& query,
             const HelperIdentity& authenticatedPeer, const HelperIdentity& helperIdentity) {
  return record.identity() == authenticatedPeer && query.deviceIdentity() == authenticatedPeer &&
         query.helperIdentity() == helperIdentity && record.invitationReceipt() == query;
}

}  // namespace zavo::HelperInvitationRecovery
