// Every control connection's way into the shell, plain or TLS: one session per connection, made
// on its first envelope with the callbacks through which it reaches back, and torn down when the
// connection ends. Main thread.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "service/session/service_session.h"
#include "service/streaming/coordinator.h"
#include "service/transport/connection_handle.h"
#include "service/transport/lan_interface_catalog.h"
#include "service/transport/tcp_server.h"
#include "ui/model/snapshot.h"

namespace zavo {

class HelperAppDelegate;

HelperUIListenerState shownState(const HelperTCPServerState& state);

class HelperSessionIntake {
 public:
  struct VerifiedPeer {
    Uuid id;
    std::string route;
    Date time;
  };

  explicit HelperSessionIntake(HelperAppDelegate& shell) : shell_(shell) {}

  // A plain listener on `host` whose connections come here, not yet started. Throws
  // `HelperTCPServerError`.
  std::unique_ptr<HelperTCPServer> listen(const std::string& host);

  // `lanInterface` is present for a connection of the LAN listener.
  void receive(const HelperTransportEnvelope& envelope,
               const HelperControlConnectionHandle& connection, const std::string& bindHost,
               const std::optional<HelperLANInterfaceAddress>& lanInterface);
  // Drops and disconnects the connection's session, and mends the pairing it was part of.
  void endSession(ConnectionKey id);

  // Starts a stream for one session, holding the screen for it while the stream lives. A stream
  // asked for while another is still stopping, such as that of a connection that has just
  // dropped, is started once that stop is done.
  HelperVideoStreamFactory makeStreamFactory(
      std::shared_ptr<HelperVideoStreamCoordinator> coordinator, Uuid owner, std::string host,
      std::optional<HelperLANInterfaceAddress> lanInterface);

  std::map<ConnectionKey, std::shared_ptr<HelperServiceSession>> sessions;
  std::map<ConnectionKey, Uuid> connectionUUIDs;
  // What each plain listener last reported, by bind host.
  std::map<std::string, HelperUIListenerState> listenerStates;
  // The device whose signed health request was verified last, the way it came and when.
  std::optional<VerifiedPeer> lastVerifiedPeer;

 private:
  HelperServiceSessionCallbacks callbacks(const HelperControlConnectionHandle& connection,
                                          const Uuid& connectionID, const std::string& bindHost,
                                          const std::optional<HelperLANInterfaceAddress>& lan);

  // A stop counted in `streamStopsUnderway_` is done.
  void streamStopped();

  HelperAppDelegate& shell_;
  // Stops of streams that have not finished, and the requests that wait for them: at most one of
  // each session.
  int streamStopsUnderway_ = 0;
  std::vector<std::function<void()>> afterStreamStops_;
};

}  // namespace zavo
