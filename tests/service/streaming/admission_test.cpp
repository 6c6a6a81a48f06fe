#include "service/streaming/admission.h"

#include <gtest/gtest.h>

#include "core/stream/device_proof.h"
#include "support/errors.h"
#include "support/samples.h"

namespace zavo {
namespace {

using enum VideoStreamAdmissionError;

const Date start = sample::now;
const Uuid requestID = sample::uuid(0x21);
const Uuid connection = sample::uuid(0x31);
const Uuid otherConnection = sample::uuid(0x32);
const Bytes certificate = toBytes("stream certificate");

VideoStreamOffer offer(std::int64_t lifetimeMilliseconds = 20'000) {
  const auto at = HelperWireFormats::dateMilliseconds(start);
  return VideoStreamOffer(
      {.request = VideoStreamRequest({.resolution = VideoStreamResolution::p1080,
                                      .frameRate = VideoStreamFrameRate::fps60,
                                      .targetBitRate = 8'000'000,
                                      .nonce = Bytes(16, 4)}),
       .streamID = sample::uuid(0x11),
       .generation = 4,
       .port = 5000,
       .certificateSHA256 = sha256(certificate),
       .issuedUnixMilliseconds = at,
       .expiresUnixMilliseconds = at + lifetimeMilliseconds});
}

class Admission : public testing::Test {
 protected:
  // The server's offer never outlives the session.
  VideoStreamAdmission make(Date sessionExpiry = sample::expiry) {
    const auto left = HelperWireFormats::dateMilliseconds(sessionExpiry) -
                      HelperWireFormats::dateMilliseconds(start);
    return VideoStreamAdmission({.offer = offer(std::min<std::int64_t>(left, 20'000)),
                                 .controlSessionID = sample::challenge().sessionID(),
                                 .controlSessionExpiry = sessionExpiry,
                                 .requestID = requestID,
                                 .helper = sample::helper(),
                                 .device = sample::device(),
                                 .helperKey = sample::helperKey(),
                                 .isPaired = [this](const HelperIdentity&) { return paired; }});
  }

  SignedHelperMessage proofFor(const SignedHelperMessage& challenge, Date now = start) {
    const auto payload = json::decode<VideoStreamChallengePayload>(challenge.payload);
    const AuthenticatedVideoStreamOffer accepted{payload.offer(), requestID,
                                                 sample::challenge().sessionID(), sample::helper(),
                                                 sample::device()};
    return VideoStreamDeviceProof::respond(challenge, accepted, certificate, sample::deviceKey(),
                                           now);
  }

  VideoFragment fragment(std::uint64_t generation = 4) {
    return fragmentsOf(Bytes(10, 1), generation, 1, 1, true).front();
  }

  bool paired = true;
};

TEST_F(Admission, AdmitsTheChallengedConnectionOnceItHasProvedItself) {
  auto admission = make();
  const auto challenge = admission.issueChallenge(connection, start);
  EXPECT_EQ(challenge.messageType, HelperMessageType::videoStreamChallenge);
  EXPECT_EQ(challenge.sessionID, offer().streamID());
  EXPECT_EQ(challenge.nonce.size(), 32u);
  EXPECT_ERROR(admission.issueChallenge(otherConnection, start), unavailable);
  EXPECT_ERROR(admission.recordForSending(fragment(), connection, start), unavailable);

  const auto proof = proofFor(challenge);
  EXPECT_ERROR(admission.accept(proof, otherConnection, start), wrongConnection);
  admission.accept(proof, connection, start + 1s);
  const Bytes record = admission.recordForSending(fragment(), connection, start + 2s);
  EXPECT_EQ(record[4], 3);
  EXPECT_ERROR(admission.recordForSending(fragment(), otherConnection, start), wrongConnection);
  EXPECT_ERROR(admission.accept(proof, connection, start), unavailable);
}

TEST_F(Admission, ClosesForGoodOnAProofThatIsNotTheAnswer) {
  const auto tamperings = std::vector<std::function<void(SignedHelperMessage&)>>{
      [](auto& proof) { proof.counter = 2; },
      [](auto& proof) { proof.payload.back() ^= 1; },
      [](auto& proof) { proof.signature[3] ^= 1; },
      [](auto& proof) { proof.messageType = HelperMessageType::videoStreamChallenge; },
  };
  for (std::size_t index = 0; index < tamperings.size(); ++index) {
    auto admission = make();
    auto proof = proofFor(admission.issueChallenge(connection, start));
    tamperings[index](proof);
    EXPECT_ERROR(admission.accept(proof, connection, start), invalidProof) << index;
    EXPECT_ERROR(admission.recordForSending(fragment(), connection, start), unavailable);
  }
  auto late = make();
  const auto challenge = late.issueChallenge(connection, start);
  EXPECT_ERROR(late.accept(proofFor(challenge), connection, start + 5s), invalidProof);
}

TEST_F(Admission, RefusesAProofReplayedFromAnotherStream) {
  auto earlier = make();
  const auto replayed = proofFor(earlier.issueChallenge(connection, start));
  earlier.accept(replayed, connection, start);
  auto admission = make();
  admission.issueChallenge(connection, start);
  EXPECT_ERROR(admission.accept(replayed, connection, start), invalidProof);
}

TEST_F(Admission, EndsTheChallengeWithASessionThatEndsSooner) {
  auto admission = make(start + 3s);
  const auto challenge = admission.issueChallenge(connection, start);
  const auto payload = json::decode<VideoStreamChallengePayload>(challenge.payload);
  EXPECT_EQ(payload.expiresAt(), start + 3s);
  admission.accept(proofFor(challenge), connection, start);
  EXPECT_ERROR(admission.recordForSending(fragment(), connection, start + 3s), expired);
}

TEST_F(Admission, StopsSendingToAnUnpairedDeviceOrAnotherGeneration) {
  {
    auto admission = make();
    admission.accept(proofFor(admission.issueChallenge(connection, start)), connection, start);
    paired = false;
    EXPECT_ERROR(admission.recordForSending(fragment(), connection, start), notPaired);
    paired = true;
    EXPECT_ERROR(admission.recordForSending(fragment(), connection, start), unavailable);
  }
  auto admission = make();
  admission.accept(proofFor(admission.issueChallenge(connection, start)), connection, start);
  EXPECT_ERROR(admission.recordForSending(fragment(3), connection, start), invalidProof);
  EXPECT_ERROR(admission.recordForSending(fragment(), connection, start), unavailable);
}

TEST_F(Admission, RefusesAnExpiredOfferAndAHelperThatIsNotItself) {
  auto admission = make();
  EXPECT_ERROR(admission.issueChallenge(connection, start + 20s),
               VideoStreamNegotiationError::expiredOffer);
  EXPECT_ERROR(admission.issueChallenge(connection, start), unavailable);

  EXPECT_ERROR(VideoStreamAdmission({.offer = offer(),
                                     .controlSessionID = sample::challenge().sessionID(),
                                     .controlSessionExpiry = sample::expiry,
                                     .requestID = requestID,
                                     .helper = sample::helper(),
                                     .device = sample::device(),
                                     .helperKey = sample::deviceKey(),
                                     .isPaired = [](const HelperIdentity&) { return true; }}),
               untrustedIdentity);
}

}  // namespace
}  // namespace zavo
