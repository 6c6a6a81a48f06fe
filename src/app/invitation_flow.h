// The one-time scan invitation as the shell runs it: the QR code in the LAN window, the one
// device whose claim of it was accepted, and its end by expiry, cancelling, revocation or a change
// of the LAN enhancement. It ends in the pairing flow's request and approval; it knows that flow,
// which knows nothing of it. Main thread.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "core/pairing/invitation_coordinator.h"
#include "service/session/service_session.h"
#include "service/transport/connection_handle.h"
#include "service/transport/lan_interface_catalog.h"
#include "ui/model/invitation_state.h"
#include "ui/model/lan_setup_snapshot.h"

namespace zavo {

class HelperAppDelegate;

class HelperInvitationFlow {
 public:
  explicit HelperInvitationFlow(HelperAppDelegate& shell) : shell_(shell) {}

  // Shows a new QR code, unless one is open already.
  void startScanInvitation();
  // Absent while the LAN enhancement is not available.
  std::optional<HelperLANSetupInvitation> invitationSnapshot() const;
  // Every second: ends an invitation or a claim whose time is up.
  void expireInvitation();
  // Drops the invitation with its session and connection. `ready` when a new one may follow.
  void invalidateInvitation(bool ready, const std::optional<std::string>& notice);
  // When `deviceID` claimed the invitation: it no longer may.
  void invalidateInvitationOf(const Uuid& deviceID);
  // Closing the main window drops an invitation that its device has not yet confirmed.
  void invalidatePendingInvitation();

  // What the sessions ask. Each refusal throws `HelperServiceFailure::pairingDenied`.
  HelperInvitationChallenge claim(const HelperInvitationHello& hello, const Uuid& connectionID,
                                  Uptime monotonicNow, Date now,
                                  const std::optional<HelperLANInterfaceAddress>& lanInterface,
                                  const std::shared_ptr<HelperServiceSession>& session,
                                  const HelperControlConnectionHandle& connection);
  HelperInvitationBinding validate(const Uuid& commitID, const Uuid& connectionID,
                                   Uptime monotonicNow);
  HelperInvitationBinding commit(const Uuid& commitID, Uptime monotonicNow);
  // The session's invitation ended without a pairing.
  void cancelled(const Uuid& connectionID);
  // The pairing of the invitation that came on `connectionID` has been stored with its receipt.
  void saved(const Uuid& connectionID);
  // The session that claimed the invitation has ended.
  void claimEnded();

  // A QR code is shown, or a claim of it waits for the owner.
  bool isOpen() const;

  std::optional<HelperPairingInvitationCoordinator> invitationCoordinator;
  HelperInvitationUIState invitationState;
  std::shared_ptr<HelperServiceSession> invitationSession;
  std::optional<HelperControlConnectionHandle> invitationConnection;
  std::optional<Uuid> invitationConnectionID;

 private:
  // The request or the approval of the invitation's session goes, without a word to its device:
  // the invitation's end tells it.
  void forgetPairingOf(const std::shared_ptr<HelperServiceSession>& session);
  void clearClaim();

  HelperAppDelegate& shell_;
};

}  // namespace zavo
