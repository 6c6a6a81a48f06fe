#include "app/pairing_flow.h"

#include "app/helper_app_delegate.h"
#include "ui/model/texts.h"

namespace zavo {

void HelperPairingFlow::open() {
  clearPendingTransport();
  cancelAwaitingPair();
  pairing.open(shell_.now());
}

void HelperPairingFlow::approve() {
  const Date now = shell_.now();
  if (shell_.revoking || !pending || !pairing.canApprove(now)) {
    shell_.refreshStatus();
    return;
  }
  // Taken first: approving clears the shown request.
  const auto request = *pairing.pending;
  if (!pairing.approve(now)) {
    shell_.refreshStatus();
    return;
  }
  awaitingPair = AwaitingPair{.id = request.deviceID,
                              .deadline = request.expiresAt,
                              .session = std::exchange(pending, nullptr),
                              .connection = std::exchange(pendingConnection, std::nullopt)};
  // Held: the session may complete at once and end itself on the way.
  const auto session = awaitingPair->session;
  session->approve(true, now, shell_.monotonicNow());
  shell_.refreshStatus();
  shell_.refreshLANView();
}

void HelperPairingFlow::deny() {
  if (!pending) return;
  clearPendingTransport();
  cancelAwaitingPair();
  pairing.reject();
  shell_.refreshStatus();
  shell_.refreshLANView();
}

void HelperPairingFlow::expirePairing() {
  const Date now = shell_.now();
  if (pairing.expire(now)) clearPendingTransport();
  if (awaitingPair && now >= awaitingPair->deadline) {
    const auto waited = *std::exchange(awaitingPair, std::nullopt);
    waited.session->disconnect();
    if (waited.connection) waited.connection->finish();
    pairing.showNotice(helperLocalized("Zavo 未完成配对验证，请重新开启配对后重试。"));
  }
}

void HelperPairingFlow::clearPendingTransport() {
  const auto session = std::exchange(pending, nullptr);
  const auto connection = std::exchange(pendingConnection, std::nullopt);
  if (session) {
    session->approve(false, shell_.now(), shell_.monotonicNow());
    session->disconnect();
  }
  if (connection) connection->finish();
}

void HelperPairingFlow::cancelAwaitingPair() {
  const auto waited = std::exchange(awaitingPair, std::nullopt);
  if (!waited) return;
  waited->session->disconnect();
  if (waited->connection) waited->connection->finish();
}

void HelperPairingFlow::prompted(std::shared_ptr<HelperServiceSession> session,
                                 HelperControlConnectionHandle connection,
                                 const PairingChallenge& challenge) {
  pending = std::move(session);
  pendingConnection = std::move(connection);
  pairing.receive({.displayCode = challenge.displayCode(),
                   .deviceID = challenge.deviceIdentity().id(),
                   .expiresAt = challenge.expiresAt()});
}

void HelperPairingFlow::saved(const Uuid& deviceID) {
  if (!awaitingPair || awaitingPair->id != deviceID) return;
  awaitingPair.reset();
  pairing.showNotice(helperLocalized("Mac 已保存授权，等待 iPhone 验证回执。"));
}

void HelperPairingFlow::verified() {
  if (pairing.notice == helperLocalized("Mac 已保存授权，等待 iPhone 验证回执。"))
    pairing.showNotice(helperLocalized("已收到 iPhone 的认证请求；可在 iPhone 查看验证结果。"));
}

void HelperPairingFlow::ended(const std::shared_ptr<HelperServiceSession>& session,
                              bool committed) {
  if (awaitingPair && awaitingPair->session == session) {
    awaitingPair.reset();
    if (!committed) pairing.showNotice(helperLocalized("配对验证未完成，连接已断开，请重试。"));
  }
  if (pending == session) {
    pending.reset();
    pendingConnection.reset();
    pairing.disconnect();
  }
}

}  // namespace zavo
