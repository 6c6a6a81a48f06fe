#include "core/wire/signed_message.h"

#include "core/wire/pairing_verifier.h"
#include "support/errors.h"
#include "support/form.h"
#include "support/samples.h"

namespace zavo {
namespace {

using Refusal = HelperProtocolError;
using Message = SignedHelperMessage;
using enum HelperMessageType;

TEST(SignedMessage, MatchesTheKnownAnswer) {
  const auto message =
      HelperMessageSigner::sign({.sessionID = *Uuid::parse("00112233-4455-6677-8899-aabbccddeeff"),
                                 .requestID = *Uuid::parse("ffeeddcc-bbaa-9988-7766-554433221100"),
                                 .counter = 1,
                                 .nonce = Bytes(32, 0xff),
                                 .messageType = ack},
                                sample::helperKey());

  EXPECT_EQ(message.canonicalBytes().size(), 168u);
  EXPECT_EQ(hex(sha256(message.canonicalBytes())),
            "57ee7698f35adf43fd01d15f6aa40bf79509cab159d4ab70959dd2618dd8cbdd");

  const std::string text =
      R"({"counter":1,"messageType":"ack","nonce":")"
      R"(\/\/\/\/\/\/\/\/\/\/\/\/\/\/\/\/\/\/\/\/\/\/\/\/\/\/\/\/\/\/\/\/\/\/\/\/\/\/\/\/\/\/8=",)"
      R"("payload":"","requestID":"ffeeddcc-bbaa-9988-7766-554433221100",)"
      R"("senderPublicKey":"A6EHv\/POEL4dcN0Y50vAmWfk1jCbpQ1fHdyGZBJVMbg=",)"
      R"("sessionID":"00112233-4455-6677-8899-aabbccddeeff","signature":"kSUzekSg+pdUAIk2WmUcjv7x)"
      R"(cV6OR+wrryrK3yvQBXdnjf180KbTSegWuerg3OLOKfgM3gsJTGso+OjTeTRQCQ==","version":1})";
  expectForm(message, text);

  const Bytes frame = sample::frameOf({message});
  EXPECT_EQ(frame.size(), 609u);
  EXPECT_EQ(hex(sha256(frame)), "fac3e51e441ca862754605013b79754bcbd9f45ce794724f62f9bf50699c0e1d");
}

TEST(SignedMessage, ChecksOnlyTheFormOfItsFieldsWhenRead) {
  const Message odd{
      .version = 9, .counter = UINT64_MAX, .nonce = {1, 2, 3}, .senderPublicKey = Bytes(31)};
  EXPECT_EQ(fromJSONText<Message>(jsonText(odd)), odd);

  const std::string text = jsonText(sample::message(7));
  for (const char* counter : {":-1,", ":18446744073709551616,", ":7.5,"})
    EXPECT_THROW(fromJSONText<Message>(replaced(text, ":7,", counter)), json::DecodingError)
        << counter;
  for (auto [part, fault] :
       {std::pair{"healthRequest", "shutdown"}, {"4e4e-", "4e4e"}, {"8=", "8"}})
    EXPECT_ERROR(fromJSONText<Message>(replaced(text, part, fault)), Refusal::malformedWireData)
        << fault;
}

TEST(Signer, NeedsANonceAndForMostTypesAPayload) {
  EXPECT_ERROR(
      HelperMessageSigner::sign({.nonce = Bytes(15), .messageType = ack}, sample::helperKey()),
      Refusal::InvalidNonceLength{16, 15});
  for (HelperMessageType type : allCases<HelperMessageType>()) {
    std::optional<Refusal::Case> expected = Refusal::EmptyPayload{type};
    for (auto exempt : {pairingConfirm, permissionStatus, healthRequest, ack, error})
      if (type == exempt) expected.reset();
    EXPECT_ERROR(sample::message(1, type), expected);
  }
}

// Every fault is added to those that are checked later, so this pins the order too.
TEST(Verifier, NamesTheFirstFaultAndLeavesItsCounterAlone) {
  PairingVerifier verifier(sample::challenge(), PairingRole::helper);
  verifier.verify(sample::message(5), sample::now);

  Message message = sample::message(5);
  Date now = sample::expiry - 1ms;
  EXPECT_ERROR(verifier.verify(message, now), Refusal::CounterNotIncreasing{5, 5});
  message.counter = 100;
  EXPECT_ERROR(verifier.verify(message, now), Refusal::invalidSignature);
  now = sample::expiry;
  EXPECT_ERROR(verifier.verify(message, now), Refusal::expiredChallenge);
  message.messageType = textInjection;
  EXPECT_ERROR(verifier.verify(message, now), Refusal::EmptyPayload{textInjection});
  message.senderPublicKey.pop_back();
  EXPECT_ERROR(verifier.verify(message, now), Refusal::senderMismatch);
  message.nonce.pop_back();
  EXPECT_ERROR(verifier.verify(message, now), Refusal::nonceMismatch);
  message.sessionID = sample::uuid(1);
  EXPECT_ERROR(verifier.verify(message, now), Refusal::sessionMismatch);
  message.version = 2;
  EXPECT_ERROR(verifier.verify(message, now), Refusal::UnsupportedVersion{2, 1});

  EXPECT_EQ(verifier.lastAcceptedCounter(), 5u);
}

TEST(Verifier, RefusesAnyChangeToASignedMessage) {
  for (auto change : std::initializer_list<void (*)(Message&)>{
           [](Message& m) { m.requestID = sample::uuid(1); },
           [](Message& m) { m.messageType = fileRequest; },
           [](Message& m) { m.payload.push_back(0); },
           [](Message& m) { m.signature[0] ^= 1; },
           [](Message& m) { m.signature = Bytes(m.signature.begin(), m.signature.end() - 1); },
           [](Message& m) { m.signature.push_back(0); },
           [](Message& m) { m.signature = Bytes(); },
       }) {
    PairingVerifier verifier(sample::challenge(), PairingRole::helper);
    Message message = sample::message(1, textInjection, {1});
    change(message);
    EXPECT_ERROR(verifier.verify(message, sample::now), Refusal::invalidSignature);
  }
}

TEST(Verifier, LetsCountersStartAnywhereAndSkipButNeverRepeat) {
  PairingVerifier verifier(sample::challenge(), PairingRole::helper);
  const auto verify = [&](std::uint64_t counter) {
    verifier.verify(sample::message(counter), sample::now);
  };
  verify(0);
  EXPECT_ERROR(verify(0), Refusal::CounterNotIncreasing{0, 0});
  verify(UINT64_MAX);
  EXPECT_ERROR(verify(6), Refusal::CounterNotIncreasing{UINT64_MAX, 6});
}

TEST(Verifier, RefusesItsOwnSidesMessageWhenItIsReflected) {
  PairingVerifier device(sample::challenge(), PairingRole::device);
  EXPECT_ERROR(device.verify(sample::message(), sample::now), Refusal::senderMismatch);
  EXPECT_NO_THROW(device.verify(HelperMessageSigner::sign(sample::message(), sample::helperKey()),
                                sample::now));
}

}  // namespace
}  // namespace zavo
