#include "service/streaming/admission.h"

#include <algorithm>

#include "core/stream/video_stream_record.h"
#include "core/wire/pairing_verifier.h"

namespace zavo {
namespace {

using enum VideoStreamAdmissionError;

constexpr std::size_t nonceByteCount = 32;

}  // namespace

VideoStreamAdmission::VideoStreamAdmission(Setup setup) : setup_(std::move(setup)) {
  if (setup_.helperKey.publicKey() != setup_.helper.publicKey() || setup_.helper == setup_.device)
    throwError(untrustedIdentity);
}

SignedHelperMessage VideoStreamAdmission::issueChallenge(const Uuid& connectionID, Date now) {
  const std::lock_guard guard(lock_);
  if (!std::holds_alternative<Ready>(state_)) throwError(unavailable);
  // Whatever fails from here on uses the admission up.
  state_ = Closed{};
  if (!setup_.isPaired(setup_.device)) throwError(notPaired);
  return challengeFor(connectionID, now);
}

SignedHelperMessage VideoStreamAdmission::challengeFor(const Uuid& connectionID, Date now) {
  const VideoStreamOffer& offer = setup_.offer;
  offer.validate(offer.request(), now, setup_.controlSessionExpiry, 0s);
  const Date expiry =
      std::min({offer.expiresAt(), dateAfter(now, challengeLifetime), setup_.controlSessionExpiry});
  const VideoStreamChallengePayload payload(
      {.offer = offer,
       .controlSessionID = setup_.controlSessionID,
       .connectionID = connectionID,
       .expiresUnixMilliseconds = HelperWireFormats::dateMilliseconds(expiry)});
  payload.validate(now, 0s);
  Bytes json = json::encode(payload);
  if (json.size() > maximumChallengeByteCount) throwError(invalidProof);
  Bytes nonce = PairingChallenge::randomNonce(nonceByteCount);
  auto message = HelperMessageSigner::sign({.sessionID = offer.streamID(),
                                            .requestID = setup_.requestID,
                                            .counter = 1,
                                            .nonce = nonce,
                                            .messageType = HelperMessageType::videoStreamChallenge,
                                            .payload = json},
                                           setup_.helperKey);
  state_ = Pending{connectionID, std::move(nonce), std::move(json), expiry};
  return message;
}

void VideoStreamAdmission::accept(const SignedHelperMessage& proof, const Uuid& connectionID,
                                  Date now) {
  const std::lock_guard guard(lock_);
  const auto* pending = std::get_if<Pending>(&state_);
  if (pending == nullptr) throwError(unavailable);
  if (pending->connectionID != connectionID) throwError(wrongConnection);
  // A challenge is answered once, whatever the answer.
  const Pending challenge = *pending;
  state_ = Closed{};
  if (!setup_.isPaired(setup_.device)) throwError(notPaired);
  if (proof.messageType != HelperMessageType::videoStreamProof ||
      proof.requestID != setup_.requestID || proof.sessionID != setup_.offer.streamID() ||
      proof.counter != 1 || proof.nonce != challenge.nonce || proof.payload != challenge.payload)
    throwError(invalidProof);
  mapErrors(invalidProof, [&] {
    PairingVerifier verifier({.sessionID = setup_.offer.streamID(),
                              .nonce = challenge.nonce,
                              .localIdentity = setup_.helper,
                              .remoteIdentity = setup_.device,
                              .expiresAt = challenge.expiry});
    verifier.verify(proof, now);
  });
  state_ = Admitted{connectionID};
}

Bytes VideoStreamAdmission::recordForSending(const VideoFragment& fragment,
                                             const Uuid& connectionID, Date now) {
  const std::lock_guard guard(lock_);
  const auto* admitted = std::get_if<Admitted>(&state_);
  if (admitted == nullptr) throwError(unavailable);
  if (admitted->connectionID != connectionID) throwError(wrongConnection);
  const auto refuse = [this](VideoStreamAdmissionError error) {
    state_ = Closed{};
    throwError(error);
  };
  if (now >= setup_.controlSessionExpiry) refuse(expired);
  if (!setup_.isPaired(setup_.device)) refuse(notPaired);
  if (fragment.generation != setup_.offer.generation()) refuse(invalidProof);
  return VideoStreamRecord(VideoStreamRecord::Kind::fragment, fragment.encoded()).encoded();
}

void VideoStreamAdmission::cancel() {
  const std::lock_guard guard(lock_);
  state_ = Closed{};
}

}  // namespace zavo
