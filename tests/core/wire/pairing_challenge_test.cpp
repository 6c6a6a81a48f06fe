#include "core/wire/pairing_challenge.h"

#include <set>

#include "support/errors.h"
#include "support/form.h"
#include "support/samples.h"

namespace zavo {
namespace {

using Refusal = HelperProtocolError;

PairingChallenge generate(std::int64_t nonceByteCount, std::optional<std::string> code = {}) {
  return PairingChallenge::generate({.nonceByteCount = nonceByteCount,
                                     .helperIdentity = sample::helper(),
                                     .deviceIdentity = sample::device(),
                                     .displayCode = code});
}

TEST(Identity, NeedsAKeyOfThirtyTwoBytesHoweverItIsMade) {
  EXPECT_ERROR(HelperIdentity({}, Bytes(33)), Refusal::InvalidPublicKeyLength{32, 33});
  const std::string text = jsonText(sample::helper());
  EXPECT_ERROR(fromJSONText<HelperIdentity>(replaced(text, "Mbg=", "MQ==")),
               Refusal::InvalidPublicKeyLength{32, 31});
  EXPECT_ERROR(fromJSONText<HelperIdentity>(replaced(text, "Mbg=", "Mbg")),
               Refusal::malformedWireData);
  EXPECT_NE(sample::device(), sample::impostor());
}

TEST(PairingChallenge, HasThisForm) {
  const auto challenge = sample::challenge();
  const std::string text =
      R"({"deviceIdentity":)" + jsonText(sample::device()) +
      R"(,"displayCode":"004217","expiresAt":1800000000000,"helperIdentity":)" +
      jsonText(sample::helper()) + R"(,"nonce":)" + jsonText(challenge.nonce()) +
      R"(,"sessionID":"5e5e5e5e-5e5e-5e5e-5e5e-5e5e5e5e5e5e"})";
  expectForm(challenge, text);
  EXPECT_ERROR(fromJSONText<PairingChallenge>(replaced(text, "004217", "004 17")),
               Refusal::invalidDisplayCode);
}

TEST(PairingChallenge, NeedsSixteenNonceBytesAndSixASCIIDigits) {
  EXPECT_EQ(generate(16, "000000").nonce().size(), 16u);
  EXPECT_ERROR(generate(15), Refusal::InvalidNonceLength{16, 15});
  EXPECT_ERROR(generate(-1), Refusal::InvalidNonceLength{16, -1});
  for (const char* code : {"", "12345", "1234567", "12345a", "-12345", "１２", "１２３４５６"})
    EXPECT_ERROR(generate(32, code), Refusal::invalidDisplayCode) << code;
}

TEST(PairingChallenge, DrawsFreshNoncesAndCodesOverTheWholeRange) {
  std::set<Bytes> nonces;
  std::set<char> leadingDigits;
  for (int round = 0; round < 500; ++round) {
    const auto challenge = generate(32);
    nonces.insert(challenge.nonce());
    leadingDigits.insert(challenge.displayCode().front());
  }
  EXPECT_EQ(nonces.size(), 500u);
  EXPECT_EQ(leadingDigits.size(), 10u);
}

TEST(PairingChallenge, MatchesOnlyItsWholeCode) {
  EXPECT_TRUE(sample::challenge().matchesDisplayCode("004217"));
  for (const char* typed : {"004218", "104217", "0042170", "00421", ""})
    EXPECT_FALSE(sample::challenge().matchesDisplayCode(typed)) << typed;
}

}  // namespace
}  // namespace zavo
