#include "app/status_flow.h"

#include <memory>
#include <optional>

#include "app/helper_app_delegate.h"
#include "base/log.h"
#include "ui/model/login_item.h"
#include "ui/model/texts.h"

namespace zavo {

namespace {

const Logger log("PairingStorage");

HelperUIPeer shown(const HelperIdentity& device) { return {.id = device.id(), .label = "iPhone"}; }

HelperLoginItemState shownState(LoginItemStatus status) {
  switch (status) {
    case LoginItemStatus::notRegistered: return HelperLoginItemState::disabled;
    case LoginItemStatus::enabled: return HelperLoginItemState::enabled;
    case LoginItemStatus::unreadable: break;
  }
  return HelperLoginItemState::unavailable;
}

}  // namespace

HelperUISnapshot HelperStatusFlow::makeSnapshot() const {
  const auto& shell = shell_;
  const auto& environment = shell.environment;
  const auto& listeners = shell.listeners;
  const auto& files = shell.files;
  const auto& recipients = shell.trust.recipientPeers;

  const auto listenerState = [&](const std::string& host) -> std::optional<HelperUIListenerState> {
    const auto found = shell.sessions.listenerStates.find(host);
    if (found == shell.sessions.listenerStates.end()) return std::nullopt;
    return found->second;
  };
  std::vector<HelperUIPeer> peers;
  for (const auto& device : recipients) peers.push_back(shown(device));

  std::optional<HelperUIPeer> outgoingRecipient;
  if (files.preparingRecipient)
    outgoingRecipient = shown(*files.preparingRecipient);
  else if (const auto recipient = files.outbox.recipient())
    outgoingRecipient = shown(*recipient);

  const auto& verified = shell.sessions.lastVerifiedPeer;
  const bool verifiedIsPaired =
      verified &&
      std::ranges::find(recipients, verified->id, &HelperIdentity::id) != recipients.end();
  const auto programFolder = environment.programFolder
                                 ? std::optional<std::string>(environment.programFolder->string())
                                 : std::nullopt;

  return {
      .version = environment.version.value_or(helperLocalized("开发版")),
      .build = environment.build.value_or("—"),
      .now = shell.now(),
      .localListener = listenerState(HelperPlainListeners::loopbackHost)
                           .value_or(HelperUIListenerState::starting()),
      .remoteListener =
          (listeners.tailAddress() ? listenerState(*listeners.tailAddress()) : std::nullopt)
              .value_or(HelperUIListenerState::stopped()),
      .remoteAddress = listeners.tailAddress(),
      .pairingWindowEndsAt = shell.pairing.pairing.windowEndsAt,
      .pending = shell.pairing.pairing.pending,
      .pairingNotice = shell.pairing.pairing.notice,
      .pairedPeers = std::move(peers),
      .accessibilityGranted =
          environment.accessibility.current() == HelperAccessibilityPermission::granted,
      .screenRecordingGranted = environment.screenRecording.granted(),
      .receiveDirectory = files.inbox.directory()
                              ? std::optional<std::string>(files.inbox.directory()->string())
                              : std::nullopt,
      .receiving = files.inbox.isBusy(),
      .lastReceivedName = files.inbox.lastSavedName(),
      .folderError = files.folderError,
      .outgoingStatus = files.preparing ? helperLocalized("正在准备文件…") : files.outbox.status(),
      .outgoingRecipient = outgoingRecipient,
      .hasOutgoingOffer = files.outbox.offer().has_value(),
      .preparingFile = files.preparing,
      .selectedRecipientID = files.selectedRecipientID,
      .revoking = shell.revoking,
      .revokingPeerIDs = shell.revokingPeerIDs,
      .loginItemState = shownState(environment.loginItem.status()),
      .loginItemError = shell.loginItemError,
      .appInstallLocation = classifyInstallLocation(programFolder, environment.homeFolder.string()),
      .lastVerifiedRoute = verifiedIsPaired ? std::optional(verified->route) : std::nullopt,
      .lastVerifiedAt = verifiedIsPaired ? std::optional(verified->time) : std::nullopt,
  };
}

void HelperStatusFlow::refreshStatus() {
  auto& shell = shell_;
  auto& files = shell.files;
  shell.pairing.expirePairing();
  const Date now = shell.now();
  // Copied: a session that expires a transfer may end, and leave the table.
  for (const auto& [key, session] : std::map(shell.sessions.sessions))
    session->expireFileTransfer(now);
  files.outbox.expire(now);

  if (!readPeers()) render();
}

bool HelperStatusFlow::readPeers() {
  if (reading_) {
    readAgain_ = true;
    return false;
  }
  reading_ = true;
  const std::uint64_t changes = shell_.trust.pairedSnapshot.changes();
  return shell_.keyringLane.run(
      [&keychain = shell_.environment.keychain] {
        return HelperShellTrust::loadPeers(HelperShellTrust::storeIn(keychain));
      },
      [life = shell_.life(), changes](KeyringOutcome<std::vector<HelperIdentity>> read) {
        const auto shell = life.lock();
        if (!shell) return;
        PeersRead outcome;
        try {
          outcome = std::move(read.get());
        } catch (const std::exception& error) {
          outcome = std::string(error.what());
        }
        shell->status.peersRead(outcome, changes);
      });
}

void HelperStatusFlow::peersRead(const PeersRead& outcome, std::uint64_t changesBefore) {
  reading_ = false;
  // What was read may miss a device saved or revoked meanwhile, so it is read again.
  if (std::exchange(readAgain_, false) || changesBefore != shell_.trust.pairedSnapshot.changes()) {
    readPeers();
    return;
  }
  takePeers(outcome);
}

void HelperStatusFlow::takePeers(const PeersRead& outcome) {
  auto& shell = shell_;
  auto& trust = shell.trust;
  auto& files = shell.files;
  if (const auto* peers = std::get_if<std::vector<HelperIdentity>>(&outcome)) {
    trust.recipientPeers = *peers;
    if (std::exchange(peersFailure_, std::nullopt))
      log.notice("The paired devices can be read again");
  } else {
    const std::string& reason = std::get<std::string>(outcome);
    if (peersFailure_ != reason) log.error("The paired devices could not be read: {}", reason);
    peersFailure_ = reason;
    shell.pairing.clearPendingTransport();
    shell.pairing.cancelAwaitingPair();
    trust.recipientPeers.clear();
    shell.pairing.pairing.showNotice(
        helperLocalized("无法读取已配对设备，请退出 Vantile助手后重试。"));
  }
  if (shell.revoking)
    trust.pairedSnapshot.clear();
  else
    trust.pairedSnapshot.replace(trust.recipientPeers);

  if (!files.selectedRecipientID || !trust.recipient(*files.selectedRecipientID))
    files.selectedRecipientID = trust.recipientPeers.empty()
                                    ? std::nullopt
                                    : std::optional(trust.recipientPeers.front().id());
  render();
}

void HelperStatusFlow::tick() {
  ++refreshTick;
  shell_.expireInvitation();
  if (refreshTick % ticksPerRefresh == 0) return refreshStatus();
  shell_.pairing.expirePairing();
  render();
  shell_.refreshVisibleLANView();
}

void HelperStatusFlow::render() {
  shell_.windows.render(HelperUIPresentation::make(makeSnapshot()));
}

}  // namespace zavo
