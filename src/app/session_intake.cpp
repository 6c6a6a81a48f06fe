#include "app/session_intake.h"

#include "app/helper_app_delegate.h"
#include "base/overloaded.h"
#include "core/pairing/invitation_recovery.h"
#include "ui/model/texts.h"

namespace zavo {

namespace {

// The services a session may not use yet refuse, which the session answers as a bad request.
[[noreturn]] void notServed(std::string_view what) {
  throw std::runtime_error(std::string(what) + " is not served by this helper");
}

}  // namespace

HelperUIListenerState shownState(const HelperTCPServerState& state) {
  return std::visit(Overloaded{
                        [](const HelperTCPServerState::Ready& ready) {
                          return HelperUIListenerState::ready(ready.port);
                        },
                        [](HelperTCPServerState::Plain plain) {
                          switch (plain) {
                            case HelperTCPServerState::starting:
                              return HelperUIListenerState::starting();
                            case HelperTCPServerState::failed:
                              return HelperUIListenerState::failed(
                                  helperLocalized("请检查网络或端口占用，Vantile助手会自动重试"));
                            case HelperTCPServerState::cancelled: break;
                          }
                          return HelperUIListenerState::stopped();
                        },
                    },
                    state.value);
}

std::unique_ptr<HelperTCPServer> HelperSessionIntake::listen(const std::string& host) {
  const auto life = shell_.life();
  HelperTCPServer::Callbacks callbacks{
      .onStateChange =
          [life, host](HelperTCPServerState state) {
            if (const auto shell = life.lock()) {
              shell->sessions.listenerStates[host] = shownState(state);
              shell->refreshStatus();
            }
          },
      .onDisconnect =
          [life](const HelperTCPConnection::Pointer& connection) {
            if (const auto shell = life.lock()) shell->sessions.endSession(connection->key());
          },
      .onMessage =
          [life, host](HelperTransportEnvelope envelope,
                       const HelperTCPConnection::Pointer& connection) {
            if (const auto shell = life.lock())
              shell->sessions.receive(envelope, HelperControlConnectionHandle::tcp(connection),
                                      host, std::nullopt);
          },
  };
  return std::make_unique<HelperTCPServer>(HelperPlainListeners::port, host,
                                           shell_.environment.queue, std::move(callbacks));
}

void HelperSessionIntake::receive(const HelperTransportEnvelope& envelope,
                                  const HelperControlConnectionHandle& connection,
                                  const std::string& bindHost,
                                  const std::optional<HelperLANInterfaceAddress>& lanInterface) {
  (void)bindHost;
  if (shell_.revoking || !shell_.trust.identity) {
    connection.cancel();
    return;
  }
  auto [uuid, _] = connectionUUIDs.try_emplace(connection.id, randomUuid());
  auto& slot = sessions[connection.id];
  if (!slot) slot = HelperServiceSession::make(callbacks(connection, uuid->second, lanInterface));
  // Held: the session may end itself, and leave the table, while it takes the envelope.
  const auto session = slot;
  const Date now = shell_.now();
  session->receive(envelope, shell_.pairing.isAccepting(now), now, shell_.monotonicNow());
}

void HelperSessionIntake::endSession(ConnectionKey id) {
  const auto found = sessions.find(id);
  if (found == sessions.end()) return;
  const auto session = found->second;
  sessions.erase(found);
  connectionUUIDs.erase(id);
  session->disconnect();
  shell_.pairing.ended(session, false);
  shell_.refreshStatus();
}

HelperServiceSessionCallbacks HelperSessionIntake::callbacks(
    const HelperControlConnectionHandle& connection, const Uuid& connectionID,
    const std::optional<HelperLANInterfaceAddress>& lan) {
  const auto life = shell_.life();
  Keychain& keychain = shell_.trust.keychain;
  const auto& environment = shell_.environment;
  const auto& identity = *shell_.trust.identity;
  const ConnectionKey key = connection.id;

  HelperServiceSessionCallbacks services{.identity = identity.identity, .key = identity.privateKey};
  services.isPaired = [&keychain](const HelperIdentity& device) {
    const auto paired = HelperShellTrust::storeIn(keychain).loadAll();
    return std::ranges::find(paired, device) != paired.end();
  };
  services.savePair = [life, &keychain](const HelperIdentity& device) {
    const auto shell = life.lock();
    if (shell && shell->trust.blockedPeerIDs.contains(device.id()))
      throwError(HelperServiceFailure::pairingRequired);
    HelperShellTrust::storeIn(keychain).save(device);
    if (!shell) return;
    shell->trust.pairedSnapshot.insert(device);
    shell->pairing.saved(device.id());
  };
  services.permission = [&environment] { return environment.accessibility.current(); };
  services.injector = environment.injector;
  services.serviceVersion = serviceVersion(environment);
  services.send = connection.write;
  services.close = connection.finishConnection;
  services.prompt = [life, key, connection](const PairingChallenge& challenge) {
    const auto shell = life.lock();
    if (!shell) return;
    const auto found = shell->sessions.sessions.find(key);
    shell->pairing.prompted(found == shell->sessions.sessions.end() ? nullptr : found->second,
                            connection, challenge);
    shell->refreshStatus();
    shell->show();
  };
  services.fileReceiver = std::make_unique<HelperFileReceiver>(shell_.files.inbox);
  services.fileOutbox = &shell_.files.outbox;
  services.video = [](const HelperVideoRequest&) -> HelperVideoResponse {
    notServed("Poll-mode video");
  };
  services.display = [&environment](const HelperDisplayRequest& request) {
    return environment.displayController.handle(request);
  };
  services.canvas = [&environment](const HelperCanvasRequest& request, const HelperIdentity& peer) {
    return environment.canvasController.handle(request, peer);
  };
  services.stopVideo = [] {};
  services.ownerQueue = &environment.queue;
  services.connectionID = connectionID;
  services.savePairWithReceipt = [life, &keychain](const HelperIdentity& device,
                                                   const HelperInvitationBinding& receipt) {
    const auto shell = life.lock();
    if (shell && shell->trust.blockedPeerIDs.contains(device.id()))
      throwError(HelperServiceFailure::storageUnavailable);
    HelperShellTrust::storeIn(keychain).save(device, receipt);
    if (shell) shell->trust.pairedSnapshot.insert(device);
  };
  services.receiptLookup =
      [life, &keychain](const HelperInvitationBinding& query,
                        const HelperIdentity& device) -> std::optional<HelperInvitationBinding> {
    const auto shell = life.lock();
    if (!shell || !shell->trust.identity) return std::nullopt;
    const auto record = HelperShellTrust::storeIn(keychain).loadRecord(device.id());
    if (!record ||
        !HelperInvitationRecovery::matches(*record, query, device, shell->trust.identity->identity))
      return std::nullopt;
    return query;
  };
  // Invitations come only over the LAN listener, which this helper does not run yet, and a
  // validation or commit without an invitation is refused.
  services.invitationClaim = [](const HelperInvitationHello&, Uuid, Uptime,
                                Date) -> HelperInvitationChallenge {
    throwError(HelperServiceFailure::pairingDenied);
  };
  services.invitationValidate = [](Uuid, Uuid, Uptime) -> HelperInvitationBinding {
    throwError(HelperServiceFailure::pairingDenied);
  };
  services.invitationCommit = [](Uuid, Uptime) -> HelperInvitationBinding {
    throwError(HelperServiceFailure::pairingDenied);
  };
  services.invitationCancel = [](Uuid) {};
  services.tailscaleAddress = shell_.listeners.tailAddress();
  services.healthVerified = [life, viaLAN = lan.has_value()](const HelperIdentity& device,
                                                             Date time) {
    const auto shell = life.lock();
    if (!shell) return;
    shell->sessions.lastVerifiedPeer =
        VerifiedPeer{.id = device.id(),
                     .route = viaLAN ? helperLocalized("局域网") : std::string("Tailscale"),
                     .time = time};
    shell->pairing.verified();
    shell->refreshStatus();
  };
  return services;
}

}  // namespace zavo
