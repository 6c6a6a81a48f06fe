#include "core/pairing/invitation_coordinator.h"

#include <cmath>

#include "support/errors.h"
#include "support/samples.h"

namespace zavo {
namespace {

using enum HelperPairingInvitationCoordinatorError;
using enum HelperPairingInvitationPhase;

Uptime at(double seconds) { return Uptime(Seconds(seconds)); }

// An invitation issued at uptime 0.
struct InvitationCoordinator : testing::Test {
  HelperInvitationChallenge claim(double time) { return claim(hello, time); }
  HelperInvitationChallenge claim(const HelperInvitationHello::Fields& fields, double time) {
    return coordinator.claim(HelperInvitationHello(fields), connection, at(time), sample::now);
  }

  const HelperLANSetupDescriptor descriptor = sample::invitation().stableDescriptor();
  HelperPairingInvitationCoordinator coordinator{descriptor};
  const HelperPairingInvitation invitation = coordinator.issue(at(0), sample::now, Bytes(32, 7));
  const Uuid connection = sample::uuid(0xc0);
  const Uuid other = sample::uuid(9);
  const Uuid id = invitation.invitationID();
  const Bytes nonce = invitation.invitationNonce();
  const HelperInvitationHello::Fields hello{sample::uuid(1), sample::device(), id, nonce};
};

TEST_F(InvitationCoordinator, IssuesAcceptsOneClaimAndCommitsItOnce) {
  EXPECT_EQ(invitation.stableDescriptor(), descriptor);
  EXPECT_EQ(invitation.expiresAt(), sample::now + 120s);

  const auto answer = claim(119.9);
  answer.validate(invitation);
  EXPECT_EQ(answer.challenge().deviceIdentity(), sample::device());
  EXPECT_EQ(answer.challenge().expiresAt(), sample::now + 120s);
  EXPECT_EQ(coordinator.phase(), awaitingConfirmation);
  EXPECT_FALSE(coordinator.pendingInvitation() || coordinator.scanDeadlineMonotonic());

  const Uuid commitID = answer.binding().commitID();
  EXPECT_ERROR(coordinator.validateClaim(other, connection, at(200)), commitMismatch);
  EXPECT_ERROR(coordinator.validateClaim(commitID, other, at(200)), connectionMismatch);
  EXPECT_EQ(coordinator.validateClaim(commitID, connection, at(239.8)), answer.binding());
  EXPECT_EQ(coordinator.commit(commitID, at(239.8)), answer.binding());

  EXPECT_ERROR(coordinator.commit(commitID, at(239.8)), noClaim);
  EXPECT_ERROR(claim(239.8), noOpenInvitation);
  EXPECT_FALSE(coordinator.expire(at(1'000)));
  EXPECT_EQ(coordinator.phase(), committed);
}

TEST_F(InvitationCoordinator, StaysOpenForTheRightfulDeviceAfterFailures) {
  EXPECT_ERROR(claim({other, sample::device(2), other, nonce}, 1), invitationMismatch);
  EXPECT_ERROR(claim({other, sample::device(2), id, Bytes(32)}, 1), nonceMismatch);
  EXPECT_ERROR(coordinator.issue(at(1), sample::now, Bytes(16)),
               HelperPairingInvitationError::invalidNonceLength);
  EXPECT_ERROR(coordinator.issue(at(1), Date::max(), nonce),
               HelperPairingInvitationError::invalidExpiry);
  EXPECT_ERROR(coordinator.claim(HelperInvitationHello(hello), connection, at(1), sample::now, "1"),
               HelperProtocolError::invalidDisplayCode);
  EXPECT_NO_THROW(claim(1));
}

TEST_F(InvitationCoordinator, RepeatsItsAnswerOnlyToTheSameHelloOnTheSameConnection) {
  const auto answer = claim(10);
  EXPECT_EQ(claim(129.9), answer);

  // All too late, yet none of them ends the claim.
  EXPECT_ERROR(claim({hello.requestID, sample::device(), id, Bytes(32)}, 130), nonceMismatch);
  EXPECT_ERROR(coordinator.claim(HelperInvitationHello(hello), other, at(130), sample::now),
               connectionMismatch);
  EXPECT_ERROR(claim({other, sample::device(), id, nonce}, 130), requestMismatch);
  EXPECT_ERROR(claim({hello.requestID, sample::impostor(), id, nonce}, 130), deviceMismatch);

  EXPECT_ERROR(claim(130), claimExpired);
  EXPECT_EQ(coordinator.phase(), idle);
}

TEST_F(InvitationCoordinator, EndsAnInvitationAtItsDeadlineWhoeverAsks) {
  auto ticking = coordinator;
  EXPECT_FALSE(ticking.expire(at(119.9)));
  EXPECT_TRUE(ticking.expire(at(120)));
  EXPECT_EQ(ticking.phase(), idle);

  EXPECT_ERROR(claim({other, sample::device(), other, nonce}, 120), invitationExpired);
  EXPECT_ERROR(claim(120), noOpenInvitation);
}

TEST_F(InvitationCoordinator, CommitsNoClaimThatHasLapsedOrWasWithdrawn) {
  const Uuid commitID = claim(10).binding().commitID();
  const auto moved =
      HelperLANSetupDescriptor({1, descriptor.endpoint(), Bytes(32), sample::helper()});
  using Coordinator = HelperPairingInvitationCoordinator;
  const std::function<void(Coordinator&)> withdrawals[] = {
      [&](Coordinator& c) { EXPECT_ERROR(c.commit(commitID, at(130)), claimExpired); },
      [&](Coordinator& c) { EXPECT_TRUE(c.expire(at(130))); },
      [&](Coordinator& c) { c.cancel(); },
      [&](Coordinator& c) { c.issue(at(11), sample::now, nonce); },
      [&](Coordinator& c) { c.updateDescriptor(moved, at(11)); },
  };
  for (const auto& withdraw : withdrawals) {
    Coordinator copy = coordinator;
    withdraw(copy);
    EXPECT_ERROR(copy.commit(commitID, at(130)), noClaim);
  }
  coordinator.updateDescriptor(descriptor, at(11));
  EXPECT_NO_THROW(coordinator.commit(commitID, at(11)));
}

TEST_F(InvitationCoordinator, RefusesAClockThatCouldStretchADeadline) {
  EXPECT_ERROR(coordinator.commit(other, at(50)), noClaim);
  EXPECT_ERROR(claim(49), clockWentBackwards);
  EXPECT_ERROR(coordinator.expire(at(NAN)), invalidClock);
  EXPECT_ERROR(coordinator.expire(at(INFINITY)), invalidClock);
  EXPECT_NO_THROW(claim(50));
}

}  // namespace
}  // namespace zavo
