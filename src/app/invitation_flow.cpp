#include "app/invitation_flow.h"

#include <cmath>

#include "app/helper_app_delegate.h"
#include "base/log.h"
#include "ui/model/texts.h"

namespace zavo {

namespace {

const Logger log("invitation");

using UIPhase = HelperInvitationUIState::Phase;
using ViewPhase = HelperLANSetupInvitation::Phase;

[[noreturn]] void refuse() { throwError(HelperServiceFailure::pairingDenied); }

}  // namespace

bool HelperInvitationFlow::isOpen() const {
  return invitationState.phase == UIPhase::scannable ||
         invitationState.phase == UIPhase::awaitingConfirmation;
}

void HelperInvitationFlow::startScanInvitation() {
  auto& shell = shell_;
  if (shell.revoking || shell.sheetOpen) return;
  shell.trust.blockedPeerIDs.clear();
  if (isOpen()) return;
  shell.pairing.clearPendingTransport();
  shell.pairing.cancelAwaitingPair();
  shell.pairing.pairing.close();
  if (!invitationCoordinator || !shell.lan.lanServer || shell.lan.lanBusy) {
    invitationState.cancel(helperLocalized("局域网未开启，无法生成扫码邀请。"));
    return shell.refreshLANView();
  }
  auto coordinator = *invitationCoordinator;
  try {
    const auto invitation =
        coordinator.issue(shell.monotonicNow(), shell.now(), PairingChallenge::randomNonce(32));
    invitationCoordinator = std::move(coordinator);
    invitationState.open(
        invitation.invitationID(),
        HelperPairingInvitation::dateFromExpiryMilliseconds(invitation.expiresAtMilliseconds()));
  } catch (const std::exception& error) {
    log.error("No scan invitation could be issued: {}", error.what());
    invitationState.cancel(helperLocalized("无法生成扫码邀请，请重试。"));
  }
  shell.refreshLANView();
}

std::optional<HelperLANSetupInvitation> HelperInvitationFlow::invitationSnapshot() const {
  const auto& shell = shell_;
  if (!invitationCoordinator || !shell.lan.lanServer) return std::nullopt;
  const auto& coordinator = *invitationCoordinator;
  HelperLANSetupInvitation shown;
  switch (invitationState.phase) {
    case UIPhase::unavailable: shown.phase = ViewPhase::unavailable; break;
    case UIPhase::ready:
    case UIPhase::notice:
      shown.phase = ViewPhase::ready;
      shown.canStart = true;
      break;
    case UIPhase::scannable:
      shown.phase = ViewPhase::scannable;
      shown.canCancel = shown.canRegenerate = true;
      if (const auto& pending = coordinator.pendingInvitation()) {
        try {
          shown.scanText = pending->encodedScanText();
        } catch (const std::exception& error) {
          log.error("The scan invitation could not be encoded: {}", error.what());
        }
      }
      break;
    case UIPhase::awaitingConfirmation:
      shown.phase = ViewPhase::awaitingConfirmation;
      shown.canCancel = shown.canRegenerate = true;
      break;
    case UIPhase::committed:
      shown.phase = ViewPhase::committed;
      shown.canStart = shown.canRegenerate = true;
      break;
  }
  if (isOpen()) {
    std::optional<Uptime> deadline = coordinator.scanDeadlineMonotonic();
    if (!deadline && coordinator.acceptedClaim())
      deadline = coordinator.acceptedClaim()->monotonicDeadline;
    if (deadline) {
      const double left = std::ceil((*deadline - shell.monotonicNow()).count());
      shown.secondsRemaining = static_cast<long long>(std::clamp(left, 0.0, 120.0));
    }
  }
  shown.status = invitationState.notice.value_or("");
  shown.displayCode = invitationState.displayCode;
  const auto& request = shell.pairing.pairing.pending;
  shown.canConfirm = invitationState.phase == UIPhase::awaitingConfirmation && invitationSession &&
                     invitationSession == shell.pairing.pending && request &&
                     request->expiresAt > shell.now() && !shell.revoking;
  return shown;
}

void HelperInvitationFlow::expireInvitation() {
  if (!invitationCoordinator) return;
  auto coordinator = *invitationCoordinator;
  bool lapsed = false;
  try {
    lapsed = coordinator.expire(shell_.monotonicNow());
  } catch (const std::exception& error) {
    log.error("The invitation's clock cannot be trusted: {}", error.what());
    invalidateInvitation(false, helperLocalized("邀请已过期，请重新生成。"));
    invitationCoordinator.reset();
    return;
  }
  invitationCoordinator = std::move(coordinator);
  if (lapsed) invalidateInvitation(true, helperLocalized("邀请已过期，请重新生成。"));
}

void HelperInvitationFlow::invalidateInvitation(bool ready,
                                                const std::optional<std::string>& notice) {
  if (invitationCoordinator) invitationCoordinator->cancel();
  const auto session = std::exchange(invitationSession, nullptr);
  invitationConnection.reset();
  invitationConnectionID.reset();
  if (session && session->hasPendingInvitation()) {
    forgetPairingOf(session);
    session->cancelInvitation();
  }
  if (ready && invitationCoordinator)
    invitationState.cancel(notice);
  else
    invitationState = HelperInvitationUIState::make(UIPhase::unavailable, notice);
  shell_.refreshLANView();
}

void HelperInvitationFlow::invalidateInvitationOf(const Uuid& deviceID) {
  if (invitationSession && invitationSession->peerID() == deviceID)
    invalidateInvitation(shell_.lan.lanServer != nullptr, helperLocalized("此设备的邀请已取消。"));
}

void HelperInvitationFlow::invalidatePendingInvitation() {
  if (invitationSession && invitationSession->hasPendingInvitation())
    invalidateInvitation(true, std::nullopt);
}

HelperInvitationChallenge HelperInvitationFlow::claim(
    const HelperInvitationHello& hello, const Uuid& connectionID, Uptime monotonicNow, Date now,
    const std::optional<HelperLANInterfaceAddress>& lanInterface,
    const std::shared_ptr<HelperServiceSession>& session,
    const HelperControlConnectionHandle& connection) {
  auto& shell = shell_;
  if (shell.revoking || !lanInterface || !shell.lan.lanServer) refuse();
  const bool ours = invitationConnectionID == connectionID;
  if ((shell.pairing.pending || shell.pairing.awaitingPair) && !ours) refuse();
  if (!invitationCoordinator) refuse();
  // The coordinator's new state stands whether the claim holds or not.
  const auto challenge =
      invitationCoordinator->claim(hello, connectionID, monotonicNow, now, std::nullopt);
  if (ours) return challenge;
  invitationConnectionID = connectionID;
  invitationSession = session;
  invitationConnection = connection;
  invitationState.claimed(challenge.challenge().displayCode(), hello.deviceIdentity().id(),
                          challenge.challenge().expiresAt());
  shell.refreshLANView();
  return challenge;
}

HelperInvitationBinding HelperInvitationFlow::validate(const Uuid& commitID,
                                                       const Uuid& connectionID,
                                                       Uptime monotonicNow) {
  if (!invitationCoordinator) refuse();
  return invitationCoordinator->validateClaim(commitID, connectionID, monotonicNow);
}

HelperInvitationBinding HelperInvitationFlow::commit(const Uuid& commitID, Uptime monotonicNow) {
  if (!invitationCoordinator) refuse();
  // Kept only when it holds.
  auto coordinator = *invitationCoordinator;
  const auto binding = coordinator.commit(commitID, monotonicNow);
  invitationCoordinator = std::move(coordinator);
  return binding;
}

void HelperInvitationFlow::cancelled(const Uuid& connectionID) {
  if (invitationConnectionID != connectionID) return;
  if (invitationCoordinator) invitationCoordinator->cancel();
  if (invitationSession) forgetPairingOf(invitationSession);
  invitationState.cancel(helperLocalized("邀请连接已断开，请重新生成。"));
  clearClaim();
  shell_.refreshLANView();
}

void HelperInvitationFlow::saved(const Uuid& connectionID) {
  if (!invitationConnectionID || invitationConnectionID != connectionID) return;
  auto& pairing = shell_.pairing;
  if (pairing.awaitingPair && pairing.awaitingPair->session == invitationSession)
    pairing.awaitingPair.reset();
  invitationState.committed();
  pairing.pairing.showNotice(helperLocalized("配对已保存。"));
  shell_.refreshLANView();
}

void HelperInvitationFlow::claimEnded() {
  if (invitationState.phase == UIPhase::committed)
    invitationState.committed();
  else if (invitationState.phase == UIPhase::awaitingConfirmation)
    invitationState.cancel(helperLocalized("邀请连接已断开，请重新生成。"));
  clearClaim();
  shell_.refreshLANView();
}

void HelperInvitationFlow::forgetPairingOf(const std::shared_ptr<HelperServiceSession>& session) {
  auto& pairing = shell_.pairing;
  if (pairing.pending == session) {
    pairing.pending.reset();
    pairing.pendingConnection.reset();
    pairing.pairing.close();
  }
  if (pairing.awaitingPair && pairing.awaitingPair->session == session) {
    pairing.awaitingPair.reset();
    pairing.pairing.close();
  }
}

void HelperInvitationFlow::clearClaim() {
  invitationSession.reset();
  invitationConnection.reset();
  invitationConnectionID.reset();
}

}  // namespace zavo
