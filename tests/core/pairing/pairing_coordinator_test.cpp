#include "core/pairing/pairing_coordinator.h"

#include "support/errors.h"
#include "support/samples.h"

namespace zavo {
namespace {

using enum PairingHandshakeError;

struct PairingCoordinator : testing::Test {
  HelperPairingCoordinator coordinator{sample::helper()};
  const PairingHello hello{sample::uuid(1), sample::device()};
  const PairingChallenge challenge = coordinator.begin(hello, sample::now, 60s, "123456");
  const PairingConfirmation right{challenge.sessionID(), sample::device(), "123456"};
};

TEST_F(PairingCoordinator, SurvivesWrongConfirmationsAndPairsOnce) {
  const Uuid session = challenge.sessionID();
  EXPECT_ERROR(coordinator.confirm({sample::uuid(9), sample::impostor(), "123456"}, sample::expiry),
               sessionMismatch);
  EXPECT_ERROR(coordinator.confirm({session, sample::impostor(), "123456"}, sample::expiry),
               deviceMismatch);
  EXPECT_ERROR(coordinator.confirm({session, sample::device(), "123457"}, sample::now),
               invalidDisplayCode);
  EXPECT_ERROR(coordinator.begin(hello, sample::now, 60s, "12345"),
               HelperProtocolError::invalidDisplayCode);

  EXPECT_EQ(coordinator.confirm(right, sample::expiry - 1ms), sample::device());
  EXPECT_ERROR(coordinator.confirm(right, sample::now), noPendingChallenge);
}

TEST_F(PairingCoordinator, DropsAChallengeThatHasExpired) {
  EXPECT_ERROR(coordinator.confirm(right, sample::expiry), expired);
  EXPECT_ERROR(coordinator.confirm(right, sample::now), noPendingChallenge);
}

TEST_F(PairingCoordinator, KeepsOnlyTheNewestChallenge) {
  coordinator.begin(hello, sample::now, 60s, "123456");
  EXPECT_ERROR(coordinator.confirm(right, sample::now), sessionMismatch);
}

TEST(PairingConfirmation, NeedsSixDigitsAlsoWhenRead) {
  const std::string text = jsonText(PairingConfirmation({}, sample::device(), "123456"));
  EXPECT_ERROR(fromJSONText<PairingConfirmation>(replaced(text, "123456", "12345")),
               HelperProtocolError::invalidDisplayCode);
}

}  // namespace
}  // namespace zavo
