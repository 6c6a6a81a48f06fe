#include "core/wire/pairing_verifier.h"

#include "core/wire/protocol_error.h"

namespace zavo {

PairingVerifier::PairingVerifier(Session session) : session_(std::move(session)) {
  PairingChallenge::validateNonceLength(std::ssize(session_.nonce));
}

PairingVerifier::PairingVerifier(const PairingChallenge& challenge, PairingRole role)
    : PairingVerifier({
          .sessionID = challenge.sessionID(),
          .nonce = challenge.nonce(),
          .localIdentity = challenge.helperIdentity(),
          .remoteIdentity = challenge.deviceIdentity(),
          .expiresAt = challenge.expiresAt(),
      }) {
  if (role == PairingRole::device) std::swap(session_.localIdentity, session_.remoteIdentity);
}

void PairingVerifier::verify(const SignedHelperMessage& message, Date now) {
  using Refusal = HelperProtocolError;
  if (message.version != HelperProtocolVersion::current)
    throwError(Refusal::UnsupportedVersion{.received = message.version,
                                           .expected = HelperProtocolVersion::current});
  if (message.sessionID != sessionID()) throwError(Refusal::sessionMismatch);
  if (message.nonce != sessionNonce()) throwError(Refusal::nonceMismatch);
  if (message.senderPublicKey != remoteIdentity().publicKey()) throwError(Refusal::senderMismatch);
  message.validatePayloadPresence();
  if (now >= expiresAt()) throwError(Refusal::expiredChallenge);
  if (!isValidEd25519Signature(message.signature, message.canonicalBytes(),
                               message.senderPublicKey))
    throwError(Refusal::invalidSignature);
  if (lastAcceptedCounter_ && message.counter <= *lastAcceptedCounter_)
    throwError(Refusal::CounterNotIncreasing{.previous = *lastAcceptedCounter_,
                                             .received = message.counter});
  lastAcceptedCounter_ = message.counter;
}

}  // namespace zavo
