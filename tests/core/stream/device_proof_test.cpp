#include "core/stream/device_proof.h"

#include <gtest/gtest.h>

#include "support/errors.h"
#include "support/samples.h"

namespace zavo {
namespace {

VideoStreamRequest request() {
  return VideoStreamRequest({.resolution = VideoStreamResolution::p1080,
                             .frameRate = VideoStreamFrameRate::fps30,
                             .targetBitRate = 4'000'000,
                             .nonce = Bytes(16, 7)});
}

const Bytes certificate = toBytes("certificate");
const Uuid requestID = sample::uuid(0x44);

VideoStreamOffer offer() {
  const auto issued = HelperWireFormats::dateMilliseconds(sample::now);
  return VideoStreamOffer({.request = request(),
                           .streamID = sample::uuid(0x55),
                           .generation = 1,
                           .port = 4000,
                           .certificateSHA256 = sha256(certificate),
                           .issuedUnixMilliseconds = issued,
                           .expiresUnixMilliseconds = issued + 20'000});
}

SignedHelperMessage signedByHelper(HelperMessageType type, Uuid session, Bytes nonce,
                                   Bytes payload) {
  return HelperMessageSigner::sign({.sessionID = session,
                                    .requestID = requestID,
                                    .counter = 1,
                                    .nonce = std::move(nonce),
                                    .messageType = type,
                                    .payload = std::move(payload)},
                                   sample::helperKey());
}

SignedHelperMessage signedOffer() {
  return signedByHelper(HelperMessageType::videoStreamOffer, sample::challenge().sessionID(),
                        sample::challenge().nonce(), json::encode(offer()));
}

AuthenticatedVideoStreamOffer accepted() {
  PairingVerifier verifier(sample::challenge(), PairingRole::device);
  return AuthenticatedVideoStreamOffer::verify(signedOffer(), requestID, request(),
                                               sample::helper(), verifier, sample::now);
}

SignedHelperMessage challenge(Date expiry = sample::now + 5s) {
  const VideoStreamChallengePayload payload(
      {.offer = offer(),
       .controlSessionID = sample::challenge().sessionID(),
       .connectionID = sample::uuid(0x66),
       .expiresUnixMilliseconds = HelperWireFormats::dateMilliseconds(expiry)});
  return signedByHelper(HelperMessageType::videoStreamChallenge, offer().streamID(), Bytes(32, 3),
                        json::encode(payload));
}

TEST(StreamOfferVerification, AcceptsTheHelpersOfferOnceAndNothingElse) {
  PairingVerifier verifier(sample::challenge(), PairingRole::device);
  const auto verified = AuthenticatedVideoStreamOffer::verify(
      signedOffer(), requestID, request(), sample::helper(), verifier, sample::now);
  EXPECT_EQ(verified.value, offer());
  EXPECT_EQ(verified.deviceIdentity, sample::device());
  EXPECT_ERROR(AuthenticatedVideoStreamOffer::verify(signedOffer(), requestID, request(),
                                                     sample::helper(), verifier, sample::now),
               HelperProtocolError::CounterNotIncreasing{1, 1});

  using enum VideoStreamNegotiationError;
  PairingVerifier fresh(sample::challenge(), PairingRole::device);
  EXPECT_ERROR(AuthenticatedVideoStreamOffer::verify(signedOffer(), sample::uuid(1), request(),
                                                     sample::helper(), fresh, sample::now),
               unexpectedMessage);
  EXPECT_ERROR(AuthenticatedVideoStreamOffer::verify(signedOffer(), requestID, request(),
                                                     sample::device(2), fresh, sample::now),
               untrustedHelper);
  EXPECT_ERROR(AuthenticatedVideoStreamOffer::verify(signedOffer(), requestID, request(),
                                                     sample::helper(), fresh, sample::now + 25s),
               expiredOffer);
}

TEST(DeviceProof, AnswersTheChallengeWithItsOwnPayloadSignedByTheDevice) {
  const auto proof = VideoStreamDeviceProof::respond(challenge(), accepted(), certificate,
                                                     sample::deviceKey(), sample::now);
  EXPECT_EQ(proof.messageType, HelperMessageType::videoStreamProof);
  EXPECT_EQ(proof.payload, challenge().payload);
  EXPECT_EQ(proof.senderPublicKey, sample::device().publicKey());
  EXPECT_TRUE(isValidEd25519Signature(proof.signature, proof.canonicalBytes(),
                                      sample::device().publicKey()));
}

TEST(DeviceProof, RefusesAChallengeThatIsNotForThisOffer) {
  using enum VideoStreamProofError;
  const auto offerNow = accepted();
  const auto answer = [&](const SignedHelperMessage& message, ByteView der = certificate,
                          const Ed25519PrivateKey& key = sample::deviceKey(),
                          Date now = sample::now) {
    return outcomeOf([&] { VideoStreamDeviceProof::respond(message, offerNow, der, key, now); });
  };
  EXPECT_EQ(answer(challenge(), asBytes("other")), outcomeFor(untrustedCertificate));
  EXPECT_EQ(answer(challenge(), certificate, sample::deviceKey(2)), outcomeFor(untrustedDevice));
  EXPECT_EQ(answer(challenge(), certificate, sample::deviceKey(), sample::now + 11s),
            outcomeFor(expiredChallenge));
  EXPECT_EQ(answer(challenge(sample::now + 11s)), outcomeFor(challengeLifetimeTooLong));
  auto wrongType = challenge();
  wrongType.messageType = HelperMessageType::videoStreamOffer;
  EXPECT_EQ(answer(wrongType), outcomeFor(malformedChallenge));
  auto forged = challenge();
  forged.signature[0] ^= 1;
  EXPECT_EQ(answer(forged), outcomeFor(HelperProtocolError::invalidSignature));
}

}  // namespace
}  // namespace zavo
