#include "app/helper_app_delegate.h"

#include <cstdlib>
#include <future>

#include "base/log.h"
#include "core/requests/file_transfer.h"
#include "ui/model/presentation.h"
#include "ui/model/texts.h"

namespace zavo {

namespace {
const Logger log("app");
const Logger loginItemLog("login-item");
}  // namespace

std::string serviceVersion(const HelperShellEnvironment& environment) {
  return environment.version.value_or("dev") + " (" + environment.build.value_or("0") + ")";
}

std::shared_ptr<HelperAppDelegate> HelperAppDelegate::make(HelperShellEnvironment environment,
                                                           HelperShellWindows& windows) {
  return std::shared_ptr<HelperAppDelegate>(new HelperAppDelegate(std::move(environment), windows));
}

HelperAppDelegate::HelperAppDelegate(HelperShellEnvironment environment,
                                     HelperShellWindows& windows)
    : environment(std::move(environment)),
      windows(windows),
      trust(this->environment.keychain),
      files(*this),
      pairing(*this),
      sessions(*this),
      listeners(listenerCallbacks()),
      networkProbe(this->environment.queue, this->environment.tailscaleTool),
      status(*this),
      revocation(*this),
      invitations(*this),
      setupGuideStore(this->environment.defaults),
      lan(*this) {}

void HelperAppDelegate::applicationDidFinishLaunching() {
  auto read = [&keychain = environment.keychain, queue = &environment.queue, life = life()] {
    auto loaded = HelperShellTrust::load(keychain);
    queue->post([life, loaded = std::move(loaded)]() mutable {
      if (const auto shell = life.lock()) shell->finishLaunching(std::move(loaded));
    });
  };
  if (!environment.keyringWork(std::move(read))) finishLaunching({});
}

void HelperAppDelegate::finishLaunching(HelperShellTrust::Loaded loaded) {
  if (terminating) return;
  trust.identity = std::move(loaded.identity);
  if (trust.identity) {
    trust.pairedSnapshot.replace(loaded.peers.value_or(std::vector<HelperIdentity>{}));
    // The snapshot outlives the coordinator, which goes first.
    const HelperPairedPeerSnapshot* paired = &trust.pairedSnapshot;
    streamCoordinator = HelperVideoStreamCoordinator::create(
        trust.identity->privateKey,
        [paired](const HelperIdentity& device) { return paired->contains(device); },
        {.interfaces = environment.interfaces,
         .source = screenMediaSources(environment.screen, environment.codec,
                                      environment.screenRecording)});
  }
  listeners.startLoopback(trust.identity.has_value());
  lan.restore();
  files.restoreFolder();
  refreshStatus();
  if (loaded.peers) presentSetupGuideWhenDue(*loaded.peers);
  updater().start();
  show();
  refreshNetwork();
  refreshTimer = repeat(refreshInterval, &HelperAppDelegate::tick);
  networkTimer = repeat(networkInterval, &HelperAppDelegate::refreshNetwork);
}

MainQueue::Subscription HelperAppDelegate::repeat(Seconds interval,
                                                  void (HelperAppDelegate::*work)()) {
  MainQueue& queue = environment.queue;
  return queue.every(interval, [&queue, life = life(), work] {
    // As work of its own, so that a beat never runs inside another operation of the shell.
    queue.post([life, work] {
      if (const auto shell = life.lock()) (*shell.*work)();
    });
  });
}

HelperPlainListeners::Callbacks HelperAppDelegate::listenerCallbacks() {
  return {
      .listen = [this](const std::string& host) { return sessions.listen(host); },
      .failed =
          [this](const std::string& host, std::string text) {
            sessions.listenerStates[host] = HelperUIListenerState::failed(std::move(text));
          },
      .refreshStatus = [this] { refreshStatus(); },
  };
}

void HelperAppDelegate::refreshNetwork() {
  networkProbe.run([life = life()](HelperNetworkProbe::Result result) {
    if (const auto shell = life.lock())
      shell->listeners.apply(result, shell->trust.identity.has_value());
  });
}

HelperAppUpdater& HelperAppDelegate::updater() {
  if (!updater_) {
    updater_ = std::make_unique<HelperAppUpdater>(
        environment.queue, environment.updaterBuild, environment.makeUpdateController,
        [life = life()] {
          const auto shell = life.lock();
          return shell ? shell->updateActivity()
                       : HelperUpdatePolicy::Activity{.configuring = true};
        },
        [life = life()](const HelperUpdatePresentation& update) {
          if (const auto shell = life.lock()) shell->windows.applyUpdate(update);
        });
  }
  return *updater_;
}

HelperUpdatePolicy::Activity HelperAppDelegate::updateActivity() const {
  const Date moment = now();
  const auto& shown = pairing.pairing;
  return {
      .connected = std::ranges::any_of(
          sessions.sessions,
          [](const auto& entry) { return entry.second->hasAuthenticatedSession(); }),
      .pairing = shown.pending || shown.isOpen(moment) || pairing.awaitingPair.has_value() ||
                 invitations.isOpen(),
      .transferring = files.inbox.isBusy() || files.preparing || files.outbox.offer().has_value(),
      .configuring = sheetOpen || lan.lanBusy || revoking || !revokingPeerIDs.empty() ||
                     windows.isSetupGuideVisible() || windows.isLANSetupVisible(),
  };
}

void HelperAppDelegate::presentSetupGuideWhenDue(const std::vector<HelperIdentity>& paired) {
  const auto record = setupGuideStore.load();
  std::vector<HelperUIPeer> peers;
  for (const auto& device : paired) peers.push_back({device.id(), "iPhone"});
  if (HelperSetupGuideStore::shouldAutoPresent(record, peers))
    windows.showSetupGuide(static_cast<int>(record.lastStep));
}

void HelperAppDelegate::applicationWillTerminate() {
  terminating = true;
  // First, so that a long text stops at its next key while the rest stops.
  if (environment.injector) environment.injector->stop();
  refreshTimer.reset();
  // The LAN server's thread ends here too, so that none outlives the shell.
  lan.stop();
  const bool streamsStopped = stopStreams();
  trust.pairedSnapshot.clear();
  files.abandonPreparation();
  files.outbox.clear(transferMessage("已取消发送"));
  // Copied: a session that ends may reach back into the table.
  for (const auto& [key, session] : std::map(sessions.sessions)) session->disconnect();
  environment.canvasController.releaseOwnedCanvas();
  if (streamsStopped) return;
  // The threads of a stream that would not stop still use the screen and the codec, which the end
  // of the program would destroy under them.
  log.error("Quitting without waiting any longer for the screen stream");
  std::_Exit(EXIT_SUCCESS);
}

bool HelperAppDelegate::stopStreams() {
  if (!streamCoordinator) return true;
  // Shared: a stop that outlasts the wait still has somewhere to report.
  const auto stopped = std::make_shared<std::promise<void>>();
  auto done = stopped->get_future();
  streamCoordinator->stopAll([stopped] { stopped->set_value(); });
  // The stream's threads use the coordinator, so they end before the shell lets go of it.
  if (done.wait_for(streamStopLimit) == std::future_status::ready) return true;
  log.error("The screen stream did not stop within {} s", streamStopLimit.count());
  // A busy machine can hold an encoder's picture up for longer.
  return done.wait_for(streamStopPatience) == std::future_status::ready;
}

void HelperAppDelegate::showSettings() {
  show();
  windows.showSettings();
}

void HelperAppDelegate::enablePairing() {
  if (revoking || sheetOpen) return show();
  trust.blockedPeerIDs.clear();
  invalidateInvitation(true, std::nullopt);
  pairing.open();
  refreshStatus();
  show();
}

void HelperAppDelegate::closePairing() {
  invalidateInvitation(true, std::nullopt);
  pairing.clearPendingTransport();
  pairing.cancelAwaitingPair();
  pairing.pairing.close();
  refreshStatus();
}

void HelperAppDelegate::selectRecipient(const Uuid& id) {
  files.selectedRecipientID = id;
  refreshStatus();
}

void HelperAppDelegate::recheckLoginItem() {
  loginItemError.reset();
  refreshStatus();
}

void HelperAppDelegate::setLoginItem(bool enabled) {
  loginItemError.reset();
  try {
    if (enabled)
      environment.loginItem.enable();
    else
      environment.loginItem.disable();
  } catch (const std::exception& error) {
    loginItemLog.error("Login item update failed: {}", error.what());
    loginItemError = helperLocalized("无法更改登录项，请在系统设置中检查后重试。");
  }
  refreshStatus();
}

void HelperAppDelegate::openPrivacyPane(std::string_view anchor) {
  show();
  windows.showSetupGuide(permissionsStep);
  windows.moveAside();
  // Refused here, where the system has no such pane.
  (void)environment.workspace.openLink("x-apple.systempreferences:com.apple.preference.security?" +
                                       std::string(anchor));
  refreshStatus();
}

void HelperAppDelegate::showSetupGuide() {
  show();
  windows.showSetupGuide(static_cast<int>(setupGuideStore.load().lastStep));
}

void HelperAppDelegate::refreshLANView() {
  windows.applyLANStatus(lan.lanStatus);
  if (!windows.hasLANSetup()) return;
  const auto addresses = lan.addresses();
  // Only while the LAN enhancement is off may the choice follow the networks.
  if (!lan.lanServer && !lan.lanBusy) {
    const bool known = std::ranges::any_of(
        addresses, [&](const auto& address) { return lan.lanSelectionID == address.id(); });
    if (addresses.empty())
      lan.lanSelectionID.reset();
    else if (!known)
      lan.lanSelectionID = addresses.front().id();
  }
  HelperLANSetupSnapshot snapshot{
      .selectedID = lan.lanSelectionID,
      .enabled = lan.lanSetupText.has_value(),
      .busy = lan.lanBusy,
      .status = lan.lanStatus,
      .setupText = lan.lanSetupText,
      .canRenew = lan.lanExpiredFingerprint.has_value(),
      .invitation = invitations.invitationSnapshot(),
  };
  for (const auto& address : addresses) {
    const auto kind =
        helperLocalized(address.kind == HelperLANInterfaceKind::ethernet ? "有线网络" : "Wi-Fi");
    snapshot.options.push_back(
        {.id = address.id(), .title = kind + " · " + address.interfaceName + " · " + address.host});
  }
  if (lan.lanSetupText) {
    try {
      snapshot.certificateSHA256 =
          HelperLANSetupDescriptor::fromSetupText(*lan.lanSetupText).certificateSHA256();
    } catch (const std::exception&) {
    }
  }
  windows.applyLANSetup(snapshot);
}

void HelperAppDelegate::refreshVisibleLANView() {
  if (windows.isLANSetupVisible()) refreshLANView();
}

void HelperAppDelegate::showLANSetup() {
  windows.makeLANSetup();
  refreshLANView();
  windows.raiseLANSetup();
}

void HelperAppDelegate::startScanPairingFromHome() {
  showLANSetup();
  if (lan.lanServer && !lan.lanBusy) invitations.startScanInvitation();
}

void HelperAppDelegate::selectLANInterface(std::string id) {
  lan.lanSelectionID = std::move(id);
  refreshLANView();
}

void HelperAppDelegate::copyLANSetupText() {
  if (lan.lanSetupText) windows.copyText(*lan.lanSetupText);
}

void HelperAppDelegate::approveInvitation() {
  if (invitations.invitationSession && invitations.invitationSession == pairing.pending)
    pairing.approve();
}

void HelperAppDelegate::denyInvitation() {
  if (!invitations.invitationSession || invitations.invitationSession != pairing.pending) return;
  pairing.clearPendingTransport();
  pairing.cancelAwaitingPair();
  pairing.pairing.reject();
  refreshStatus();
  refreshLANView();
}

void HelperAppDelegate::regenerateInvitation() {
  invalidateInvitation(true, std::nullopt);
  invitations.startScanInvitation();
}

bool HelperAppDelegate::isEnabled(HelperMenuAction action) const {
  using enum HelperMenuAction;
  const auto presentation = HelperUIPresentation::make(status.makeSnapshot());
  switch (action) {
    case checkForUpdates: return updater_ && updater_->canCheck();
    case showSettings:
    case showSetupGuide:
    case openPermission:
    case openScreenPermission: return !sheetOpen;
    case enablePairing: return presentation.enablePairingEnabled && !sheetOpen;
    case chooseOutgoing: return presentation.sendEnabled && !sheetOpen;
    case chooseFolder: return presentation.chooseFolderEnabled && !sheetOpen;
    case revealFolder: return presentation.revealFolderEnabled;
    case confirmRevoke: return presentation.revokeEnabled && !sheetOpen;
    case show:
    case showLANSetup:
    case startScanPairingFromHome:
    case quit: return true;
  }
  return true;
}

}  // namespace zavo
