// The LAN enhancement as the shell runs it: the TLS control listener on the one Wi-Fi or Ethernet
// address that the user chose, the setup text that leads a device to it, and the renewal of an
// expired setup code. Main thread.
//
// Starting and stopping block, so they run as a task on a thread of their own. Each change of the
// LAN enhancement is a generation: a task, and every callback of the server it made, changes the
// shell only while its generation is the current one. A task that is replaced stops its server
// itself if it got as far as making one, or leaves it to the next task, which waits for it first.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "app/keyring_lane.h"
#include "base/uuid.h"
#include "service/transport/connection_key.h"
#include "service/transport/lan_interface_catalog.h"
#include "service/transport/tls_server.h"
#include "service/trust/tls_identity_store.h"

namespace zavo {

class HelperAppDelegate;

class HelperLANFlow {
 public:
  static constexpr std::uint16_t port = 5911;
  static constexpr const char* lanPreferenceKey = "lan-enhancement-selected-interface-v1";
  static HelperControlTLSServerLimits limits();

  explicit HelperLANFlow(HelperAppDelegate& shell);
  HelperLANFlow(const HelperLANFlow&) = delete;
  HelperLANFlow& operator=(const HelperLANFlow&) = delete;
  ~HelperLANFlow();

  // On for the address with the id `selectionID`, or off, showing `disabledMessage` then.
  void changeLAN(bool enabled, std::optional<std::string> selectionID,
                 std::optional<std::string> disabledMessage);
  // Asks first. Only after a start failed on an expired code, and while nothing runs.
  void renewLANSetupCode();
  // At launch: on again on the address it last started on, if there is one.
  void restore();
  // At quit: cancels the task and stops the server, waiting for both, so that no thread is left.
  void stop();

  // The usable addresses now, in the catalogue's order; none when they cannot be read.
  std::vector<HelperLANInterfaceAddress> addresses() const;

  std::shared_ptr<HelperControlTLSServer> lanServer;
  Uuid lanGeneration;
  // Each LAN connection that has delivered an envelope, by its own id.
  std::map<Uuid, ConnectionKey> lanConnectionIDs;
  std::optional<std::string> lanSelectionID;
  std::optional<std::string> lanSetupText;
  bool lanBusy = false;
  std::optional<Bytes> lanExpiredFingerprint;
  std::string lanStatus;

 private:
  class Task;
  struct Outcome;

  void started(const Outcome& outcome);
  void failed(const Outcome& outcome);
  void stopTask();
  // Back from the keychain with the renewal of the expired code.
  void renewed(KeyringOutcome<std::monostate>& outcome);

  HelperAppDelegate& shell_;
  std::shared_ptr<Task> lanTask_;
  // A renewal waits for the keychain; another is not asked for meanwhile.
  bool renewing_ = false;
};

}  // namespace zavo
