#include "core/pairing/invitation.h"

#include "core/pairing/invitation_receipt.h"
#include "core/pairing/invitation_recovery.h"
#include "support/errors.h"
#include "support/form.h"

namespace zavo {
namespace {

using enum HelperPairingInvitationError;
using Invitation = HelperPairingInvitation;
using Binding = HelperInvitationBinding;

// A copy of a self-validating record with one field changed.
template <class Record, class Value>
Record with(const Record& record, Value Record::Fields::*field, std::type_identity_t<Value> value) {
  auto fields = record.fields();
  fields.*field = std::move(value);
  return Record(std::move(fields));
}

Binding otherBinding() {
  return with(sample::binding(), &Binding::Fields::commitID, sample::uuid(9));
}

std::string scanText(const std::string& document) {
  return "zavomac-lan://v2/" + HelperWireFormats::base64URLEncode(asBytes(document));
}

TEST(Invitation, MatchesTheKnownAnswerAndReadsBack) {
  const Invitation invitation = sample::invitation();
  EXPECT_EQ(invitation.canonicalPayloadData().size(), 424u);
  EXPECT_EQ(hex(invitation.canonicalFingerprintSHA256()),
            "4185c80073e074d5d6fdd0b1b430a2d63b1b30cfcae0368c60a54476e41483d8");
  EXPECT_EQ(Invitation::fromScanText(" " + invitation.encodedScanText() + "\n"), invitation);
}

TEST(Invitation, IsScannedOnlyInItsCanonicalSpelling) {
  const std::string payload(asText(sample::invitation().canonicalPayloadData()));
  const std::string text = scanText(payload);
  const auto changed = [&](std::string_view part, std::string_view fault) {
    return scanText(replaced(payload, part, fault));
  };
  const std::string fingerprint = jsonText(sample::invitation().certificateSHA256());
  const std::string nonce = jsonText(sample::invitation().invitationNonce());
  const std::pair<std::string, std::optional<HelperPairingInvitationError>> cases[] = {
      {std::string(1'025, 'a'), oversized},
      {"", malformed},
      {replaced(text, "zavo", "Zavo"), malformed},
      {replaced(text, "v2", "v1"), unsupportedVersion},
      {"zavomac-lan://v2/", malformed},
      {text + "==", malformed},
      {text.substr(0, text.size() - 1) + static_cast<char>(text.back() + 1), malformed},
      {changed("{", "{ "), malformed},
      {changed("{", R"({"a":1,)"), malformed},
      {changed("\\/", "/"), malformed},
      {changed("aabb", "AABB"), malformed},
      {changed("aabb", "zzzz"), malformed},
      {changed("8=", "9="), malformed},
      {changed("Version\":2", "Version\":1"), unsupportedVersion},
      {changed(fingerprint, jsonText(Bytes(31))), invalidFingerprint},
      {scanText(replaced(replaced(payload, nonce, jsonText(Bytes(16))), "192", "x")),
       invalidNonceLength},
      {changed("5911", "0"), invalidPort},
      {changed("192.168.1.20", "fe80::1%en0"), invalidHost},
      {changed("192.168.1.20", "0.0.0.0"), prohibitedAddress},
      {changed("192", "127"), loopbackNotAllowed},
      {changed("1800000000000", "-1"), invalidExpiry},
      {changed("1800000000000", "253402300800000"), invalidExpiry},
      {changed("1800000000000", "253402300799999"), std::nullopt},
      {changed("1800000000000", "0"), std::nullopt},
  };
  for (const auto& [scanned, expected] : cases)
    EXPECT_ERROR(Invitation::fromScanText(scanned), expected) << scanned;
}

TEST(InvitationHello, IsMalformedUnlessOnlyTheNonceLengthIsWrong) {
  const HelperInvitationHello hello(sample::uuid(1), sample::device(), sample::invitation());
  const std::string nonce = jsonText(hello.invitationNonce());
  const std::string text =
      R"({"deviceIdentity":)" + jsonText(sample::device()) +
      R"(,"invitationID":"00112233-4455-6677-8899-aabbccddeeff","invitationNonce":)" + nonce +
      R"(,"requestID":"01010101-0101-0101-0101-010101010101"})";
  expectForm(hello, text);
  const auto read = [&](std::string_view part, std::string_view fault) {
    fromJSONText<HelperInvitationHello>(replaced(text, part, fault));
  };
  EXPECT_ERROR(read(nonce, jsonText(Bytes(33))), invalidNonceLength);
  EXPECT_ERROR(read(nonce, "\"!\""), malformed);
  EXPECT_ERROR(read("invitationNonce", "x"), malformed);
  EXPECT_ERROR(read(jsonText(sample::device().publicKey()), jsonText(Bytes(31))), malformed);
}

TEST(InvitationBinding, HasThisForm) {
  const std::string fingerprint = jsonText(sample::invitation().canonicalFingerprintSHA256());
  const std::string text =
      R"({"commitID":"5e5e5e5e-5e5e-5e5e-5e5e-5e5e5e5e5e5e","deviceIdentity":)" +
      jsonText(sample::device()) + R"(,"helperIdentity":)" + jsonText(sample::helper()) +
      R"(,"invitationFingerprintSHA256":)" + fingerprint +
      R"(,"invitationID":"00112233-4455-6677-8899-aabbccddeeff"})";
  expectForm(sample::binding(), text);
  EXPECT_ERROR(fromJSONText<Binding>(replaced(text, fingerprint, jsonText(Bytes(16)))),
               bindingMismatch);
}

TEST(InvitationBinding, FitsNoOtherInvitationOrChallenge) {
  const Invitation invitation = sample::invitation();
  const PairingChallenge challenge = sample::challenge();
  EXPECT_NO_THROW(sample::binding().validate(invitation, challenge));
  for (const Invitation& other :
       {with(invitation, &Invitation::Fields::endpoint, {"192.168.1.20", 1}),
        with(invitation, &Invitation::Fields::invitationNonce, Bytes(32)),
        with(invitation, &Invitation::Fields::expiresAt, sample::now)})
    EXPECT_ERROR(sample::binding().validate(other, challenge), bindingMismatch);
  for (const PairingChallenge& other :
       {with(challenge, &PairingChallenge::Fields::sessionID, sample::uuid(9)),
        with(challenge, &PairingChallenge::Fields::helperIdentity, sample::device(2)),
        with(challenge, &PairingChallenge::Fields::deviceIdentity, sample::impostor())}) {
    EXPECT_ERROR(sample::binding().validate(invitation, other), bindingMismatch);
    EXPECT_ERROR(HelperInvitationChallenge(other, sample::binding()), bindingMismatch);
  }
}

TEST(InvitationChallenge, LeavesTheFitOfWhatItReadsToValidate) {
  const auto received = fromJSONText<HelperInvitationChallenge>(
      R"({"binding":)" + jsonText(otherBinding()) + R"(,"challenge":)" +
      jsonText(sample::challenge()) + "}");
  EXPECT_ERROR(received.validate(sample::invitation()), bindingMismatch);
}

HelperInvitationReceipt receiptBy(PairingRole role, const Ed25519PrivateKey& key) {
  return HelperInvitationReceiptSigner::sign(
      {sample::binding(), role, sample::uuid(1), 1, sample::challenge().nonce()}, key);
}

TEST(InvitationReceipt, IsSignedOnlyByItsSideAndVerifiesOnce) {
  EXPECT_ERROR(receiptBy(PairingRole::device, sample::helperKey()), invalidReceipt);
  const auto receipt = receiptBy(PairingRole::helper, sample::helperKey());
  expectForm(receipt, R"({"binding":)" + jsonText(sample::binding()) + R"(,"message":)" +
                          jsonText(receipt.message) + "}");

  PairingVerifier verifier(sample::challenge(), PairingRole::device);
  const auto verify = [&] {
    receipt.verify(verifier, sample::binding(), PairingRole::helper, sample::now);
  };
  verify();
  EXPECT_ERROR(verify(), HelperProtocolError::CounterNotIncreasing{1, 1});
}

TEST(InvitationReceipt, ProvesOnlyTheExpectedBinding) {
  PairingVerifier verifier(sample::challenge(), PairingRole::helper);
  const auto verify = [&](HelperMessageType type, const std::string& payload,
                          const Binding& claimed = sample::binding(),
                          PairingRole role = PairingRole::device) {
    HelperInvitationReceipt{claimed, sample::message(1, type, toBytes(payload))}.verify(
        verifier, sample::binding(), role, sample::now);
  };
  const auto confirm = HelperMessageType::pairingConfirm;
  const std::string payload = jsonText(sample::binding());
  EXPECT_ERROR(verify(confirm, payload, otherBinding()), bindingMismatch);
  EXPECT_ERROR(verify(HelperMessageType::ack, payload), invalidReceipt);
  EXPECT_ERROR(verify(confirm, payload, sample::binding(), PairingRole::helper), invalidReceipt);
  EXPECT_ERROR(verify(confirm, "{}"), invalidReceipt);
  EXPECT_ERROR(verify(confirm, jsonText(otherBinding())), bindingMismatch);
  EXPECT_NO_THROW(verify(confirm, " " + payload));
}

TEST(PairedDeviceRecord, ReadsOlderRecordsAndNamesDamagedOnes) {
  using Record = HelperPairedDeviceRecord;
  const std::string key = jsonText(sample::device().publicKey());
  const std::string bare = R"({"id":"d1d1d1d1-d1d1-d1d1-d1d1-d1d1d1d1d1d1","publicKey":)" + key +
                           R"(,"schemaVersion":1})";
  const std::string full =
      replaced(bare, R"("publicKey")",
               R"("invitationReceipt":)" + jsonText(sample::binding()) + R"(,"publicKey")");
  expectForm(Record(sample::device()), bare);
  expectForm(Record(sample::device(), sample::binding()), full);
  EXPECT_EQ(fromJSONText<Record>(replaced(bare, R"(,"schemaVersion":1)", "")),
            Record(sample::device()));

  EXPECT_ERROR(fromJSONText<Record>(R"({"schemaVersion":2})"), unsupportedVersion);
  EXPECT_ERROR(fromJSONText<Record>(replaced(bare, key, jsonText(Bytes(31)))), malformed);
  EXPECT_ERROR(fromJSONText<Record>(replaced(full, "d1d1", "d2d2")), bindingMismatch);
  EXPECT_ERROR(Record(sample::impostor(), sample::binding()), bindingMismatch);
  EXPECT_THROW(fromJSONText<Record>("[]"), json::DecodingError);
}

TEST(InvitationRecovery, ReadsOnlyTheCanonicalPayload) {
  using namespace HelperInvitationRecovery;
  EXPECT_EQ(decode(encode(sample::binding())), sample::binding());
  const std::string text = jsonText(sample::binding());
  for (const std::string& payload :
       {std::string(), text + "\n", replaced(text, "5e", "5E"), replaced(text, "\\/", "/"),
        replaced(text, jsonText(sample::binding().invitationFingerprintSHA256()), "\"\"")})
    EXPECT_ERROR(decode(asBytes(payload)), malformed) << payload;
}

TEST(InvitationRecovery, ConfirmsOnlyTheStoredPairingToItsOwnDevice) {
  using HelperInvitationRecovery::matches;
  const HelperPairedDeviceRecord record(sample::device(), sample::binding());
  EXPECT_TRUE(matches(record, sample::binding(), sample::device(), sample::helper()));
  EXPECT_FALSE(matches(HelperPairedDeviceRecord(sample::device()), sample::binding(),
                       sample::device(), sample::helper()));
  EXPECT_FALSE(matches(record, otherBinding(), sample::device(), sample::helper()));
  EXPECT_FALSE(matches(record, sample::binding(), sample::impostor(), sample::helper()));
  EXPECT_FALSE(matches(record, sample::binding(), sample::device(), sample::device(2)));
}

}  // namespace
}  // namespace zavo
