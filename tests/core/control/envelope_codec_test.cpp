#include "core/control/envelope_codec.h"

#include "support/errors.h"
#include "support/samples.h"

namespace zavo {
namespace {

using Envelope = HelperTransportEnvelope;
using Envelopes = std::vector<Envelope>;
using enum HelperControlEnvelopeError;
using sample::frameOf;

std::string envelopeText(const std::string& kind, std::string_view carried) {
  return R"({"kind":")" + kind + R"(","payload":)" + jsonText(toBytes(carried)) + "}";
}

TEST(Envelope, FailureMatchesTheKnownAnswer) {
  EXPECT_EQ(frameOf({HelperServiceFailure::pairingRequired}),
            (Bytes{0, 0, 0, 0x37}) +
                toBytes(R"({"kind":"failure","payload":"InBhaXJpbmdSZXF1aXJlZCI="})"));
}

TEST(Envelope, CarriesEachKindUnderItsOwnName) {
  const PairingHello hello{sample::uuid(1), sample::device()};
  const std::pair<std::string, Envelope> kinds[] = {
      {"sessionHello", {SessionHello{hello}}},
      {"failure", {HelperServiceFailure::videoBusy}},
      {"pairingHello", {hello}},
      {"pairingChallenge", {sample::challenge()}},
      {"pairingConfirmation", {PairingConfirmation(sample::uuid(2), sample::device(), "123456")}},
      {"signedMessage", {sample::message()}},
      {"invitationHello",
       {HelperInvitationHello(sample::uuid(3), sample::device(), sample::invitation())}},
      {"invitationChallenge", {HelperInvitationChallenge(sample::challenge(), sample::binding())}},
  };
  for (const auto& [name, envelope] : kinds) {
    const auto carried =
        std::visit([](const auto& value) { return jsonText(value); }, envelope.value);
    EXPECT_EQ(jsonText(envelope), envelopeText(name, carried));
    EXPECT_EQ(fromJSONText<Envelope>(jsonText(envelope)), envelope) << name;
  }
}

TEST(Envelope, PassesOnWhatIsWrongWithTheCarriedValue) {
  const std::string shortNonce = replaced(
      jsonText(sample::challenge()), jsonText(sample::challenge().nonce()), jsonText(Bytes(8)));
  EXPECT_ERROR(fromJSONText<Envelope>(envelopeText("pairingChallenge", shortNonce)),
               HelperProtocolError::InvalidNonceLength{16, 8});
  EXPECT_ERROR(fromJSONText<Envelope>(R"({"kind":"failure","payload":"!"})"),
               HelperProtocolError::malformedWireData);
  EXPECT_THROW(fromJSONText<Envelope>(R"({"kind":"bye","payload":"!"})"), json::DecodingError);
}

TEST(EnvelopeCodec, MeetsAnyDamageToAValueWithMalformedOrReadsIt) {
  const std::pair<std::string, std::string> values[] = {
      {"signedMessage", jsonText(sample::message())},
      {"invitationChallenge",
       jsonText(HelperInvitationChallenge(sample::challenge(), sample::binding()))},
  };
  for (const auto& [kind, value] : values) {
    for (std::size_t position = 0; position < value.size(); ++position) {
      for (char damage : {'\0', '"', '\\', '{', ']', '-', '9', '=', '\xff'}) {
        const std::string damaged = std::string(value).replace(position, 1, 1, damage);
        const auto outcome = outcomeOf([&] {
          HelperControlEnvelopeCodec::decodePayload(asBytes(envelopeText(kind, damaged)));
        });
        ASSERT_TRUE(outcome == "succeeds" || outcome == outcomeFor(malformed)) << damaged;
      }
    }
  }
}

TEST(EnvelopeDecoder, YieldsTheSameEnvelopesHoweverTheStreamIsCut) {
  const Bytes stream = sample::frames(3);
  for (std::size_t pieceSize : {1, 2, 3, 5, 100, 250, 10'000}) {
    HelperControlEnvelopeDecoder decoder;
    Envelopes all;
    for (ByteView rest = stream; !rest.empty();)
      for (const Envelope& envelope : decoder.append(takeUpTo(rest, pieceSize)))
        all.push_back(envelope);
    EXPECT_EQ(all, (Envelopes{sample::envelope(0), sample::envelope(1), sample::envelope(2)}))
        << pieceSize;
    EXPECT_NO_THROW(decoder.finish());
  }
}

TEST(EnvelopeDecoder, RefusesABadChunkAsAWhole) {
  const std::string brackets(500'000, '[');
  const std::pair<Bytes, HelperControlEnvelopeError> cases[] = {
      {{0, 0, 0, 0}, emptyFrame},
      {{0, 0x10, 0, 1}, oversized},
      {{0xff, 0xff, 0xff, 0xff}, oversized},
      {sample::frames(8), oversized},
      {frameOf("{}"), malformed},
      {frameOf(brackets), malformed},
      {frameOf(envelopeText("signedMessage", brackets)), malformed},
      {frameOf(envelopeText("failure", "\"\xff\"")), malformed},
      {frameOf(envelopeText("pairingHello", jsonText(sample::message()))), malformed},
  };
  for (const auto& [fault, error] : cases) {
    HelperControlEnvelopeDecoder decoder;
    EXPECT_ERROR(decoder.append(sample::frames(1) + fault), error) << fault.size();
    EXPECT_EQ(decoder.bufferedByteCount(), 0u);
  }
  EXPECT_EQ(HelperControlEnvelopeDecoder().append(sample::frames(8)).size(), 8u);
}

TEST(EnvelopeDecoder, KeepsAPartialFrameUntilTheStreamEnds) {
  HelperControlEnvelopeDecoder decoder;
  EXPECT_EQ(decoder.append(sample::frames(2) + Bytes{0, 0, 1}).size(), 2u);
  EXPECT_ERROR(decoder.append(Bytes(1'048'581)), oversized);
  EXPECT_EQ(decoder.bufferedByteCount(), 3u);
  EXPECT_ERROR(decoder.finish(), malformed);
  EXPECT_EQ(decoder.bufferedByteCount(), 0u);
}

TEST(EnvelopeCodec, TakesOneMebibyteOfJSONAndNoMore) {
  std::string padded = jsonText(sample::envelope());
  padded.resize(1'048'576, ' ');
  EXPECT_EQ(HelperControlEnvelopeDecoder().append(frameOf(padded)), Envelopes{sample::envelope()});
  EXPECT_ERROR(HelperControlEnvelopeCodec::decodePayload(asBytes(padded + " ")), malformed);
  EXPECT_NO_THROW(frameOf(sample::largeEnvelope(589'000)));
  EXPECT_ERROR(frameOf(sample::largeEnvelope(590'000)), oversized);
}

}  // namespace
}  // namespace zavo
