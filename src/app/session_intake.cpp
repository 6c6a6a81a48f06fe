#include "app/session_intake.h"

#include "app/helper_app_delegate.h"
#include "base/overloaded.h"
#include "core/pairing/invitation_recovery.h"
#include "ui/model/texts.h"
#include "video/helper_video_capture_service.h"

namespace zavo {

namespace {

std::exception_ptr refusal(HelperVideoStreamCoordinatorError why) {
  return std::make_exception_ptr(Error<HelperVideoStreamCoordinatorError>(why));
}

// Stores a device that the owner approved, off the main queue, as the keychain may wait to be
// unlocked; back here, the shell learns of it before the session acknowledges. A device revoked
// since the window opened is refused with `whenBlocked`.
void storePairing(const std::weak_ptr<HelperAppDelegate>& life, const HelperIdentity& device,
                  HelperServiceFailure whenBlocked,
                  std::function<void(const HelperKeychainPairingStore&)> save,
                  std::function<void(HelperAppDelegate&)> stored,
                  HelperServiceSessionCallbacks::Saved done) {
  const auto shell = life.lock();
  if (!shell) return done(std::make_exception_ptr(std::runtime_error("the helper has stopped")));
  if (shell->trust.blockedPeerIDs.contains(device.id()))
    return done(std::make_exception_ptr(Error<HelperServiceFailure>(whenBlocked)));
  shell->keyringLane.run([&keychain = shell->trust.keychain,
                          save = std::move(save)] { save(HelperShellTrust::storeIn(keychain)); },
                         [life, device, stored = std::move(stored),
                          done = std::move(done)](KeyringOutcome<std::monostate> outcome) {
                           const auto owner = life.lock();
                           // Revoking every pairing, which ended the session, removes the record
                           // after this.
                           if (owner && !outcome.failure && !owner->revoking) {
                             owner->trust.pairedSnapshot.insert(device);
                             stored(*owner);
                           }
                           done(outcome.failure);
                         });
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
  if (shell_.revoking || !shell_.trust.identity) {
    connection.cancel();
    return;
  }
  auto [uuid, _] = connectionUUIDs.try_emplace(connection.id, randomUuid());
  auto& slot = sessions[connection.id];
  if (!slot)
    slot = HelperServiceSession::make(callbacks(connection, uuid->second, bindHost, lanInterface));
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
  auto& invitations = shell_.invitations;
  const bool claimedInvitation = invitations.invitationSession == session;
  const bool committed = claimedInvitation && invitations.invitationState.phase ==
                                                  HelperInvitationUIState::Phase::committed;
  connectionUUIDs.erase(id);
  session->disconnect();
  shell_.pairing.ended(session, committed);
  if (claimedInvitation) invitations.claimEnded();
  shell_.refreshStatus();
}

HelperVideoStreamFactory HelperSessionIntake::makeStreamFactory(
    std::shared_ptr<HelperVideoStreamCoordinator> coordinator, Uuid owner, std::string host,
    std::optional<HelperLANInterfaceAddress> lanInterface) {
  MainQueue& queue = shell_.environment.queue;
  // The lease is the main thread's; every release goes back there.
  const auto giveBack = [&queue, life = shell_.life(), owner](bool stopped) {
    queue.post([life, owner, stopped] {
      const auto shell = life.lock();
      if (!shell) return;
      shell->videoLease.releaseExclusive(owner);
      if (stopped) shell->sessions.streamStopped();
    });
  };
  auto factory = std::make_shared<HelperVideoStreamFactory>();
  *factory = [life = shell_.life(), coordinator, owner, host, lanInterface, giveBack,
              weakFactory = std::weak_ptr(factory)](HelperVideoStreamSetup setup,
                                                    HelperVideoStreamCompletion completion) {
    const auto shell = life.lock();
    if (!shell) return completion(refusal(HelperVideoStreamCoordinatorError::cancelled));
    auto& intake = shell->sessions;
    if (intake.streamStopsUnderway_ > 0) {
      intake.afterStreamStops_.push_back(
          [weakFactory, setup = std::move(setup), completion = std::move(completion)]() mutable {
            if (const auto again = weakFactory.lock())
              (*again)(std::move(setup), std::move(completion));
            else
              completion(refusal(HelperVideoStreamCoordinatorError::cancelled));
          });
      return;
    }
    // A preview that is still asked for keeps the screen.
    if (!shell->videoLease.acquireExclusive(owner, shell->monotonicNow()))
      return completion(refusal(HelperVideoStreamCoordinatorError::busy));
    coordinator->make(
        std::move(setup), host, lanInterface,
        [life, giveBack, completion = std::move(completion)](HelperVideoStreamOutcome outcome) {
          if (!outcome.succeeded()) {
            giveBack(false);
            return completion(std::move(outcome));
          }
          const HelperVideoStreamLease& made = outcome.lease();
          completion(HelperVideoStreamLease(
              made.offer(), made.cancelOperation(),
              // Sessions stop their streams on the main thread.
              [life, stop = made.stopOperation(), giveBack](std::function<void()> done) {
                if (const auto alive = life.lock()) ++alive->sessions.streamStopsUnderway_;
                stop([giveBack, done = std::move(done)] {
                  giveBack(true);
                  done();
                });
              },
              made.watchOperation()));
        });
  };
  // Each session's callbacks hold the factory; the waiting requests only look for it.
  return [factory](HelperVideoStreamSetup setup, HelperVideoStreamCompletion completion) {
    (*factory)(std::move(setup), std::move(completion));
  };
}

void HelperSessionIntake::streamStopped() {
  if (streamStopsUnderway_ > 0 && --streamStopsUnderway_ > 0) return;
  for (auto& start : std::exchange(afterStreamStops_, {})) start();
}

HelperServiceSessionCallbacks HelperSessionIntake::callbacks(
    const HelperControlConnectionHandle& connection, const Uuid& connectionID,
    const std::string& bindHost, const std::optional<HelperLANInterfaceAddress>& lan) {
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
  services.keyringWork = environment.keyringWork;
  services.typingWork = environment.typingWork;
  services.savePair = [life](const HelperIdentity& device,
                             HelperServiceSessionCallbacks::Saved done) {
    storePairing(
        life, device, HelperServiceFailure::pairingRequired,
        [device](const HelperKeychainPairingStore& store) { store.save(device); },
        [id = device.id()](HelperAppDelegate& shell) { shell.pairing.saved(id); }, std::move(done));
  };
  services.permission = [&environment] { return environment.accessibility.current(); };
  services.injector = environment.injector;
  services.serviceVersion = serviceVersion(environment);
  services.send = connection.write;
  services.answered = connection.answered;
  services.close = connection.finishConnection;
  services.clock = [&environment] { return environment.wallClock(); };
  services.prompt = [life, key, connection](const PairingChallenge& challenge) {
    const auto shell = life.lock();
    if (!shell) return;
    const auto found = shell->sessions.sessions.find(key);
    const auto session = found == shell->sessions.sessions.end() ? nullptr : found->second;
    shell->pairing.prompted(session, connection, challenge);
    shell->refreshStatus();
    if (session && session == shell->invitations.invitationSession &&
        shell->windows.isLANSetupVisible()) {
      shell->refreshLANView();
      shell->windows.raiseLANSetup();
    } else {
      shell->show();
    }
  };
  services.fileReceiver = std::make_unique<HelperFileReceiver>(shell_.files.inbox);
  services.fileOutbox = &shell_.files.outbox;
  // Each session has a capture of its own; the lease decides which of them may run.
  const auto capture = std::make_shared<HelperVideoCaptureService>(
      environment.screen, environment.codec, environment.screenRecording);
  const Uuid previewOwner = randomUuid();
  services.video = [life, capture, previewOwner](const HelperVideoRequest& request) {
    const auto shell = life.lock();
    if (!shell) return HelperVideoResponse{.status = HelperVideoStatus::unavailable};
    if (!shell->videoLease.acquire(previewOwner, shell->monotonicNow(),
                                   [capture] { capture->stop(); }))
      return HelperVideoResponse{.status = HelperVideoStatus::unavailable};
    auto response = capture->response(request);
    using enum HelperVideoStatus;
    if (response.status != frame && response.status != starting && response.status != unchanged)
      shell->videoLease.release(previewOwner);
    return response;
  };
  services.display = [&environment](const HelperDisplayRequest& request) {
    return environment.displayController.handle(request);
  };
  services.canvas = [&environment](const HelperCanvasRequest& request, const HelperIdentity& peer) {
    return environment.canvasController.handle(request, peer);
  };
  services.stopVideo = [life, capture, previewOwner] {
    capture->stop();
    if (const auto shell = life.lock()) shell->videoLease.release(previewOwner);
  };
  services.ownerQueue = &environment.queue;
  if (shell_.streamCoordinator)
    services.streamFactory =
        makeStreamFactory(shell_.streamCoordinator, randomUuid(), bindHost, lan);
  services.connectionID = connectionID;
  services.savePairWithReceipt = [life, connectionID](const HelperIdentity& device,
                                                      const HelperInvitationBinding& receipt,
                                                      HelperServiceSessionCallbacks::Saved done) {
    storePairing(
        life, device, HelperServiceFailure::storageUnavailable,
        [device, receipt](const HelperKeychainPairingStore& store) { store.save(device, receipt); },
        [connectionID](HelperAppDelegate& shell) { shell.invitations.saved(connectionID); },
        std::move(done));
  };
  services.receiptLookup =
      [&keychain, helper = identity.identity](
          const HelperInvitationBinding& query,
          const HelperIdentity& device) -> std::optional<HelperInvitationBinding> {
    const auto record = HelperShellTrust::storeIn(keychain).loadRecord(device.id());
    if (!record || !HelperInvitationRecovery::matches(*record, query, device, helper))
      return std::nullopt;
    return query;
  };
  services.invitationClaim = [life, lan, key, connection](const HelperInvitationHello& hello,
                                                          Uuid claiming, Uptime monotonicNow,
                                                          Date now) -> HelperInvitationChallenge {
    const auto shell = life.lock();
    if (!shell) throwError(HelperServiceFailure::pairingDenied);
    const auto found = shell->sessions.sessions.find(key);
    return shell->invitations.claim(
        hello, claiming, monotonicNow, now, lan,
        found == shell->sessions.sessions.end() ? nullptr : found->second, connection);
  };
  services.invitationValidate = [life](Uuid commitID, Uuid claiming,
                                       Uptime monotonicNow) -> HelperInvitationBinding {
    const auto shell = life.lock();
    if (!shell) throwError(HelperServiceFailure::pairingDenied);
    return shell->invitations.validate(commitID, claiming, monotonicNow);
  };
  services.invitationCommit = [life](Uuid commitID, Uptime monotonicNow) {
    const auto shell = life.lock();
    if (!shell) throwError(HelperServiceFailure::pairingDenied);
    return shell->invitations.commit(commitID, monotonicNow);
  };
  services.invitationCancel = [life](Uuid claiming) {
    if (const auto shell = life.lock()) shell->invitations.cancelled(claiming);
  };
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
