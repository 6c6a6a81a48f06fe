// Portable proof that one side of an invitation pairing accepted a binding: a signed
// `pairingConfirm` of the binding's session whose payload is the binding.
#pragma once

#include <cstdint>

#include "core/pairing/invitation_handshake.h"
#include "core/wire/pairing_verifier.h"

namespace zavo {

struct HelperInvitationReceipt {
  HelperInvitationBinding binding;
  SignedHelperMessage message;

  // Throws `bindingMismatch`, `invalidReceipt` or the verifier's error. Only success advances the
  // verifier's counter.
  void verify(PairingVerifier& verifier, const HelperInvitationBinding& expectedBinding,
              PairingRole senderRole, Date now) const;

  bool operator==(const HelperInvitationReceipt&) const = default;

  static constexpr auto jsonFields() {
    using Self = HelperInvitationReceipt;
    return std::tuple{
        json::Field{"binding", &Self::binding},
        json::Field{"message", &Self::message},
    };
  }
};

namespace HelperInvitationReceiptSigner {

struct Request {
  HelperInvitationBinding binding;
  PairingRole senderRole;
  Uuid requestID;
  std::uint64_t counter;
  // The pairing session's.
  Bytes nonce;
};

// Throws `invalidReceipt` for a key that is not the sender's, or the message signer's error.
HelperInvitationReceipt sign(const Request& request, const Ed25519PrivateKey& privateKey);

}  // namespace HelperInvitationReceiptSigner

}  // namespace zavo
