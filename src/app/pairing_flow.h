// Pairing by display code as the shell runs it: the two-minute window, the one request that waits
// for the user, and the approved device whose confirmation is still to come. Scan invitations end
// in the same request; they know this flow, and this flow knows nothing of them. Main thread.
#pragma once

#include <memory>
#include <optional>

#include "service/session/service_session.h"
#include "service/transport/connection_handle.h"
#include "ui/model/pairing_state.h"

namespace zavo {

class HelperAppDelegate;

class HelperPairingFlow {
 public:
  struct AwaitingPair {
    Uuid id;
    Date deadline;
    std::shared_ptr<HelperServiceSession> session;
    std::optional<HelperControlConnectionHandle> connection;
  };

  explicit HelperPairingFlow(HelperAppDelegate& shell) : shell_(shell) {}

  // Opens a fresh window, refusing what waited in the old one.
  void open();
  void approve();
  void deny();
  // Ends a request or an approval whose time is up; refreshes nothing.
  void expirePairing();

  // Refuses the waiting request, ends its session and lets its connection finish.
  void clearPendingTransport();
  void cancelAwaitingPair();

  // A session has sent its challenge; the user is to decide.
  void prompted(std::shared_ptr<HelperServiceSession> session,
                HelperControlConnectionHandle connection, const PairingChallenge& challenge);
  // A device's pairing by code has been stored.
  void saved(const Uuid& deviceID);
  // A paired device proved itself with a signed health request.
  void verified();
  // `session` has ended; `committed` when its invitation had been.
  void ended(const std::shared_ptr<HelperServiceSession>& session, bool committed);

  bool isAccepting(Date now) const { return pairing.isOpen(now) && !pending; }

  HelperPairingState pairing;
  std::shared_ptr<HelperServiceSession> pending;
  std::optional<HelperControlConnectionHandle> pendingConnection;
  std::optional<AwaitingPair> awaitingPair;

 private:
  HelperAppDelegate& shell_;
};

}  // namespace zavo
