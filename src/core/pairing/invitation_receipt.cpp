#include "core/pairing/invitation_receipt.h"

#include "base/error.h"

namespace zavo {
namespace {

using enum HelperPairingInvitationError;

const Bytes& publicKeyOf(PairingRole role, const HelperInvitationBinding& binding) {
  return (role == PairingRole::helper ? binding.helperIdentity() : binding.deviceIdentity())
      .publicKey();
}

}  // namespace

void HelperInvitationReceipt::verify(PairingVerifier& verifier,
                                     const HelperInvitationBinding& expectedBinding,
                                     PairingRole senderRole, Date now) const {
  if (binding != expectedBinding) throwError(bindingMismatch);
  if (message.messageType != HelperMessageType::pairingConfirm ||
      message.sessionID != binding.commitID() ||
      message.senderPublicKey != publicKeyOf(senderRole, binding))
    throwError(invalidReceipt);
  const auto signedBinding = mapErrors(
      invalidReceipt, [&] { return json::decode<HelperInvitationBinding>(message.payload); });
  if (signedBinding != binding) throwError(bindingMismatch);
  verifier.verify(message, now);
}

HelperInvitationReceipt HelperInvitationReceiptSigner::sign(const Request& request,
                                                            const Ed25519PrivateKey& privateKey) {
  if (privateKey.publicKey() != publicKeyOf(request.senderRole, request.binding))
    throwError(invalidReceipt);
  SignedHelperMessage message{
      .sessionID = request.binding.commitID(),
      .requestID = request.requestID,
      .counter = request.counter,
      .nonce = request.nonce,
      .messageType = HelperMessageType::pairingConfirm,
      .payload = json::encode(request.binding),
  };
  message = HelperMessageSigner::sign(std::move(message), privateKey);
  return {request.binding, std::move(message)};
}

}  // namespace zavo
