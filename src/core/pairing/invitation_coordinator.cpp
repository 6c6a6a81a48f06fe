#include "core/pairing/invitation_coordinator.h"

#include <cmath>

#include "base/error.h"
#include "crypto/random.h"

namespace zavo {
namespace {

using enum HelperPairingInvitationCoordinatorError;

// Throws `invalidExpiry` for a wall clock that is far off.
Date expiryAfter(Date now, Seconds lifetime) {
  return HelperPairingInvitation::dateFromExpiryMilliseconds(
      HelperWireFormats::dateMilliseconds(dateAfter(now, lifetime)));
}

void requireScanOf(const HelperPairingInvitation& invitation, const HelperInvitationHello& hello) {
  if (hello.invitationID() != invitation.invitationID()) throwError(invitationMismatch);
  if (!constantTimeEqual(hello.invitationNonce(), invitation.invitationNonce()))
    throwError(nonceMismatch);
}

}  // namespace

HelperPairingInvitation HelperPairingInvitationCoordinator::issue(Uptime monotonicNow,
                                                                  Date wallClockNow,
                                                                  Bytes invitationNonce) {
  observe(monotonicNow);
  const Date expiry = expiryAfter(wallClockNow, HelperPairingInvitation::defaultLifetime);
  const HelperPairingInvitation invitation({
      .endpoint = currentDescriptor_.endpoint(),
      .certificateSHA256 = currentDescriptor_.certificateSHA256(),
      .helperIdentity = currentDescriptor_.expectedHelperIdentity(),
      .invitationID = randomUuid(),
      .invitationNonce = std::move(invitationNonce),
      .expiresAt = expiry,
  });
  state_ = {.phase = Phase::awaitingScan,
            .pendingInvitation = invitation,
            .scanDeadline = monotonicNow + scanLifetime};
  return invitation;
}

HelperInvitationChallenge HelperPairingInvitationCoordinator::claim(
    const HelperInvitationHello& hello, Uuid connectionID, Uptime monotonicNow, Date wallClockNow,
    std::optional<std::string> displayCode) {
  observe(monotonicNow);
  if (acceptedClaim()) return repeatClaim(hello, connectionID, monotonicNow);
  if (!pendingInvitation()) throwError(noOpenInvitation);
  if (dropIfLapsed(monotonicNow)) throwError(invitationExpired);

  const HelperPairingInvitation invitation = *pendingInvitation();
  requireScanOf(invitation, hello);
  if (invitation.stableDescriptor() != currentDescriptor_) {
    cancel();
    throwError(descriptorMismatch);
  }

  const Date expiry = expiryAfter(wallClockNow, confirmationLifetime);
  const auto challenge = PairingChallenge::generate({
      .sessionID = randomUuid(),
      .helperIdentity = currentDescriptor_.expectedHelperIdentity(),
      .deviceIdentity = hello.deviceIdentity(),
      .displayCode = std::move(displayCode),
      .expiresAt = expiry,
  });
  const HelperInvitationChallenge answer(challenge, HelperInvitationBinding(invitation, challenge));
  state_ = {.phase = Phase::awaitingConfirmation,
            .acceptedClaim = HelperInvitationClaim{
                .connectionID = connectionID,
                .requestID = hello.requestID(),
                .deviceIdentity = hello.deviceIdentity(),
                .invitation = invitation,
                .challenge = answer,
                .monotonicDeadline = monotonicNow + confirmationLifetime,
            }};
  return answer;
}

HelperInvitationChallenge HelperPairingInvitationCoordinator::repeatClaim(
    const HelperInvitationHello& hello, Uuid connectionID, Uptime monotonicNow) {
  const HelperInvitationClaim& accepted = *acceptedClaim();
  requireScanOf(accepted.invitation, hello);
  if (connectionID != accepted.connectionID) throwError(connectionMismatch);
  if (hello.requestID() != accepted.requestID) throwError(requestMismatch);
  if (hello.deviceIdentity() != accepted.deviceIdentity) throwError(deviceMismatch);
  // Looked at last, so that a stranger's hello never ends the claim.
  if (dropIfLapsed(monotonicNow)) throwError(claimExpired);
  return accepted.challenge;
}

HelperInvitationBinding HelperPairingInvitationCoordinator::validateClaim(
    Uuid commitID, std::optional<Uuid> connectionID, Uptime monotonicNow) {
  observe(monotonicNow);
  if (!acceptedClaim()) throwError(noClaim);
  const HelperInvitationClaim& accepted = *acceptedClaim();
  if (commitID != accepted.challenge.challenge().sessionID()) throwError(commitMismatch);
  if (connectionID && connectionID != accepted.connectionID) throwError(connectionMismatch);
  if (dropIfLapsed(monotonicNow)) throwError(claimExpired);
  accepted.challenge.validate(accepted.invitation);
  return accepted.challenge.binding();
}

HelperInvitationBinding HelperPairingInvitationCoordinator::commit(Uuid commitID,
                                                                   Uptime monotonicNow) {
  HelperInvitationBinding binding = validateClaim(commitID, std::nullopt, monotonicNow);
  state_ = {.phase = Phase::committed};
  return binding;
}

bool HelperPairingInvitationCoordinator::expire(Uptime monotonicNow) {
  observe(monotonicNow);
  return dropIfLapsed(monotonicNow);
}

void HelperPairingInvitationCoordinator::updateDescriptor(HelperLANSetupDescriptor descriptor,
                                                          Uptime monotonicNow) {
  observe(monotonicNow);
  if (descriptor == currentDescriptor_) return;
  currentDescriptor_ = std::move(descriptor);
  if (phase() != Phase::committed) cancel();
}

void HelperPairingInvitationCoordinator::observe(Uptime monotonicNow) {
  if (!std::isfinite(monotonicNow.time_since_epoch().count())) throwError(invalidClock);
  if (lastObservedMonotonicTime_ && monotonicNow < *lastObservedMonotonicTime_)
    throwError(clockWentBackwards);
  lastObservedMonotonicTime_ = monotonicNow;
}

bool HelperPairingInvitationCoordinator::dropIfLapsed(Uptime monotonicNow) {
  const auto deadline =
      acceptedClaim() ? acceptedClaim()->monotonicDeadline : scanDeadlineMonotonic();
  if (!deadline || monotonicNow < *deadline) return false;
  cancel();
  return true;
}

}  // namespace zavo
