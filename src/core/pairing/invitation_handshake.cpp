#include "core/pairing/invitation_handshake.h"

#include "base/error.h"

namespace zavo {
namespace {

using enum HelperPairingInvitationError;

template <class Record>
Record readOrMalformed(const json::Value& object) {
  return Record(mapErrors(malformed, [&] { return json::read<typename Record::Fields>(object); }));
}

}  // namespace

HelperInvitationHello::HelperInvitationHello(Fields fields) : fields_(std::move(fields)) {
  if (invitationNonce().size() != HelperPairingInvitation::invitationNonceByteCount)
    throwError(invalidNonceLength);
}

HelperInvitationHello::HelperInvitationHello(Uuid requestID, HelperIdentity deviceIdentity,
                                             const HelperPairingInvitation& invitation)
    : HelperInvitationHello({
          .requestID = requestID,
          .deviceIdentity = std::move(deviceIdentity),
          .invitationID = invitation.invitationID(),
          .invitationNonce = invitation.invitationNonce(),
      }) {}

HelperInvitationHello HelperInvitationHello::fromJSON(const json::Value& object) {
  return readOrMalformed<HelperInvitationHello>(object);
}

HelperInvitationBinding::HelperInvitationBinding(Fields fields) : fields_(std::move(fields)) {
  if (invitationFingerprintSHA256().size() != fingerprintByteCount) throwError(bindingMismatch);
}

HelperInvitationBinding::HelperInvitationBinding(const HelperPairingInvitation& invitation,
                                                 const PairingChallenge& challenge)
    : HelperInvitationBinding({
          .invitationID = invitation.invitationID(),
          .invitationFingerprintSHA256 = invitation.canonicalFingerprintSHA256(),
          .commitID = challenge.sessionID(),
          .helperIdentity = invitation.helperIdentity(),
          .deviceIdentity = challenge.deviceIdentity(),
      }) {
  if (helperIdentity() != challenge.helperIdentity()) throwError(bindingMismatch);
}

HelperInvitationBinding HelperInvitationBinding::fromJSON(const json::Value& object) {
  return readOrMalformed<HelperInvitationBinding>(object);
}

void HelperInvitationBinding::validate(const HelperPairingInvitation& invitation,
                                       const PairingChallenge& challenge) const {
  if (*this != HelperInvitationBinding(invitation, challenge)) throwError(bindingMismatch);
}

HelperInvitationChallenge::HelperInvitationChallenge(const PairingChallenge& challenge,
                                                     const HelperInvitationBinding& binding)
    : fields_{challenge, binding} {
  if (binding.commitID() != challenge.sessionID() ||
      binding.helperIdentity() != challenge.helperIdentity() ||
      binding.deviceIdentity() != challenge.deviceIdentity())
    throwError(bindingMismatch);
}

HelperInvitationChallenge HelperInvitationChallenge::fromJSON(const json::Value& object) {
  return HelperInvitationChallenge(json::read<Fields>(object));
}

}  // namespace zavo
