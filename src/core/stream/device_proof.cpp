#include "core/stream/device_proof.h"

#include "crypto/digest.h"

namespace zavo {

AuthenticatedVideoStreamOffer AuthenticatedVideoStreamOffer::verify(
    const SignedHelperMessage& message, const Uuid& requestID,
    const VideoStreamRequest& expectedRequest, const HelperIdentity& pinnedHelper,
    PairingVerifier& verifier, Date now) {
  using enum VideoStreamNegotiationError;
  if (message.messageType != HelperMessageType::videoStreamOffer || message.requestID != requestID)
    throwError(unexpectedMessage);
  if (message.payload.empty() || message.payload.size() > maximumPayloadByteCount)
    throwError(invalidOffer);
  if (pinnedHelper != verifier.remoteIdentity()) throwError(untrustedHelper);
  verifier.verify(message, now);
  auto offer = mapForeignErrors(invalidOffer,
                                [&] { return json::decode<VideoStreamOffer>(message.payload); });
  offer.validate(expectedRequest, now, verifier.expiresAt(), allowedClockSkew);
  return {.value = std::move(offer),
          .requestID = requestID,
          .controlSessionID = verifier.sessionID(),
          .helperIdentity = pinnedHelper,
          .deviceIdentity = verifier.localIdentity()};
}

SignedHelperMessage VideoStreamDeviceProof::respond(const SignedHelperMessage& challenge,
                                                    const AuthenticatedVideoStreamOffer& offer,
                                                    ByteView tlsPeerCertificateDER,
                                                    const Ed25519PrivateKey& devicePrivateKey,
                                                    Date now) {
  using enum VideoStreamProofError;
  if (sha256(tlsPeerCertificateDER) != offer.value.certificateSHA256())
    throwError(untrustedCertificate);
  if (devicePrivateKey.publicKey() != offer.deviceIdentity.publicKey()) throwError(untrustedDevice);
  if (challenge.messageType != HelperMessageType::videoStreamChallenge ||
      challenge.sessionID != offer.value.streamID() || challenge.requestID != offer.requestID ||
      challenge.counter != 1)
    throwError(malformedChallenge);
  const auto payload = mapForeignErrors(malformedChallenge, [&] {
    return json::decode<VideoStreamChallengePayload>(challenge.payload);
  });
  if (payload.offer() != offer.value || payload.controlSessionID() != offer.controlSessionID)
    throwError(mismatchedOffer);
  payload.validate(now, AuthenticatedVideoStreamOffer::allowedClockSkew);

  PairingVerifier verifier(
      {.sessionID = offer.value.streamID(),
       .nonce = challenge.nonce,
       .localIdentity = offer.deviceIdentity,
       .remoteIdentity = offer.helperIdentity,
       .expiresAt =
           dateAfter(payload.expiresAt(), AuthenticatedVideoStreamOffer::allowedClockSkew)});
  verifier.verify(challenge, now);

  return HelperMessageSigner::sign({.sessionID = challenge.sessionID,
                                    .requestID = challenge.requestID,
                                    .counter = 1,
                                    .nonce = challenge.nonce,
                                    .messageType = HelperMessageType::videoStreamProof,
                                    .payload = challenge.payload},
                                   devicePrivateKey);
}

}  // namespace zavo
