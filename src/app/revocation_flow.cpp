#include "app/revocation_flow.h"

#include "app/helper_app_delegate.h"
#include "base/log.h"
#include "base/overloaded.h"
#include "core/requests/file_transfer.h"
#include "service/session/peer_revocation.h"
#include "ui/model/texts.h"

namespace zavo {

namespace {

const Logger log("PairingStorage");

std::string shortID(const Uuid& id) { return id.text(LetterCase::upper).substr(0, 8); }

}  // namespace

void HelperRevocationFlow::confirmRevoke() {
  auto& shell = shell_;
  if (shell.revoking || shell.sheetOpen) return shell.show();
  shell.show();
  shell.sheetOpen = true;
  shell.windows.ask(HelperRevokeAllQuestion{}, [life = shell.life()](bool confirmed) {
    const auto owner = life.lock();
    if (!owner) return;
    owner->sheetOpen = false;
    if (confirmed) owner->revocation.performRevoke();
  });
}

void HelperRevocationFlow::performRevoke() {
  auto& shell = shell_;
  if (shell.revoking) return;
  shell.revoking = true;
  shell.invalidateInvitation(false, std::nullopt);
  shell.files.cancelOutgoing();
  shell.pairing.clearPendingTransport();
  shell.pairing.cancelAwaitingPair();
  shell.trust.pairedSnapshot.clear();
  for (const auto& [key, session] : std::map(shell.sessions.sessions)) session->disconnect();
  for (const auto& [host, server] : shell.listeners.servers()) server->disconnectAll();
  if (shell.lan.lanServer) shell.lan.lanServer->disconnectAll();
  shell.sessions.sessions.clear();
  // Emptied with the sessions, whose connections they named.
  shell.sessions.connectionUUIDs.clear();
  shell.lan.lanConnectionIDs.clear();
  // No device is trusted any more, so none may keep the canvas.
  shell.environment.canvasController.releaseOwnedCanvas();
  shell.pairing.pairing.showNotice(helperLocalized("正在停止传输并撤销配对…"));
  shell.refreshStatus();
  // A running stream ends first, so that no device still watches the screen once its record is
  // gone. The stream's thread holds the shell only for as long as it takes to post; the posted
  // work holds it strongly, so the records go even when the window is closed meanwhile.
  const auto deleteRecords = [life = shell.life()] {
    if (const auto owner = life.lock())
      owner->environment.queue.post([owner] { owner->revocation.finishRevoke(); });
  };
  if (shell.streamCoordinator)
    shell.streamCoordinator->stopAll(deleteRecords);
  else
    deleteRecords();
}

void HelperRevocationFlow::finishRevoke() {
  auto& shell = shell_;
  shell.keyringLane.run(
      [&keychain = shell.trust.keychain] {
        const auto store = HelperShellTrust::storeIn(keychain);
        for (const auto& device : store.loadAll()) store.remove(device);
      },
      [life = shell.life()](KeyringOutcome<std::monostate> removed) {
        if (const auto owner = life.lock()) owner->revocation.recordsRemoved(removed);
      });
}

void HelperRevocationFlow::recordsRemoved(KeyringOutcome<std::monostate>& removed) {
  auto& shell = shell_;
  bool complete = true;
  try {
    removed.get();
  } catch (const std::exception& error) {
    log.error("Revoking every pairing stopped: {}", error.what());
    complete = false;
  }
  shell.pairing.pairing.showNotice(complete
                                       ? helperLocalized("已撤销全部配对。需要连接时请重新配对。")
                                       : helperLocalized("部分配对未能撤销，请重试。"));
  shell.revoking = false;
  shell.invalidateInvitation(shell.lan.lanServer != nullptr, std::nullopt);
  shell.refreshStatus();
}

void HelperRevocationFlow::tell(std::string text) {
  // A new notice also closes the pairing window and drops the request it shows, so that the
  // revoked device cannot come back through a window that was opened before.
  shell_.pairing.pairing.showNotice(std::move(text));
}

void HelperRevocationFlow::confirmRevokePeer(const Uuid& id) {
  auto& shell = shell_;
  if (shell.revoking || shell.revokingPeerIDs.contains(id) || shell.sheetOpen) return shell.show();
  const auto device = shell.trust.recipient(id);
  if (!device) {
    shell.pairing.pairing.notice = helperLocalized("此设备已解除配对。");
    shell.refreshStatus();
    return shell.show();
  }
  shell.show();
  shell.sheetOpen = true;
  shell.windows.ask(HelperRevokePeerQuestion{{.id = id, .label = "iPhone"}},
                    [life = shell.life(), device = *device](bool confirmed) {
                      const auto owner = life.lock();
                      if (!owner) return;
                      owner->sheetOpen = false;
                      if (confirmed) owner->revocation.performRevokePeer(device);
                    });
}

void HelperRevocationFlow::performRevokePeer(const HelperIdentity& device) {
  auto& shell = shell_;
  const Uuid id = device.id();
  if (shell.revoking || shell.revokingPeerIDs.contains(id) || !shell.trust.recipient(id)) {
    tell(helperLocalized("此设备已解除配对。"));
    return shell.refreshStatus();
  }
  shell.revokingPeerIDs.insert(id);
  shell.refreshStatus();
  shell.keyringLane.run(
      [&keychain = shell.trust.keychain, device] {
        const auto store = HelperShellTrust::storeIn(keychain);
        HelperPeerRevocation::removeRecord(
            device, [&] { return store.loadAll(); },
            [&](const HelperIdentity& stored) { store.remove(stored); });
      },
      [life = shell.life(), device](KeyringOutcome<std::monostate> removed) {
        if (const auto owner = life.lock()) owner->revocation.recordRemoved(device, removed);
      });
}

void HelperRevocationFlow::recordRemoved(const HelperIdentity& device,
                                         KeyringOutcome<std::monostate>& removed) {
  auto& shell = shell_;
  const Uuid id = device.id();
  try {
    removed.get();
  } catch (const Error<HelperPeerRevocation::Failure>&) {
    shell.revokingPeerIDs.erase(id);
    tell(helperLocalized("设备配对记录已变化，请刷新后重试。"));
    return shell.refreshStatus();
  } catch (const Error<HelperKeychainIdentityError>& error) {
    shell.revokingPeerIDs.erase(id);
    if (const auto* status = std::get_if<KeychainStatus>(&error.code().value)) {
      const auto code = static_cast<long long>(*status);
      log.error("Single-peer revocation failed with Keychain OSStatus {}", code);
      tell(helperLocalized("未能解除此设备的配对，记录仍保留。系统错误：%d。", {code}));
    } else {
      log.error("Single-peer revocation failed before storage commit: {}",
                privately(std::string(error.what())));
      tell(helperLocalized("未能解除此设备的配对，记录仍保留。请重试。"));
    }
    return shell.refreshStatus();
  } catch (const std::exception& error) {
    shell.revokingPeerIDs.erase(id);
    log.error("Single-peer revocation failed before storage commit: {}",
              privately(std::string(error.what())));
    tell(helperLocalized("未能解除此设备的配对，记录仍保留。请重试。"));
    return shell.refreshStatus();
  }

  // The sessions open now, which may have come while the keyring was waited for.
  std::vector<std::shared_ptr<HelperServiceSession>> sessions;
  for (const auto& [key, session] : shell.sessions.sessions) sessions.push_back(session);
  HelperPeerRevocation::forget(device, shell.trust.pairedSnapshot, sessions, shell.files.outbox);
  shell.trust.blockedPeerIDs.insert(id);
  shell.trust.pairedSnapshot.remove(device);
  std::vector<ConnectionKey> ended;
  for (const auto& [key, session] : shell.sessions.sessions)
    if (session->peerID() == id) ended.push_back(key);
  shell.invalidateInvitationOf(id);
  for (const auto key : ended) shell.sessions.endSession(key);
  if (shell.files.preparingRecipient && shell.files.preparingRecipient->id() == id)
    shell.files.abandonPreparation();
  shell.files.outbox.clearIfRecipient(device, transferMessage("设备配对已撤销，待发送文件已清理"));
  if (shell.files.selectedRecipientID == id) shell.files.selectedRecipientID.reset();
  // A device that is no longer trusted gives its canvas back, so that others can have one.
  shell.environment.canvasController.releaseCanvas(device);
  shell.revokingPeerIDs.erase(id);
  tell(helperLocalized("已解除与 Zavo · %@ 的配对；其他设备不受影响。", {shortID(id)}));
  shell.refreshStatus();
}

}  // namespace zavo
