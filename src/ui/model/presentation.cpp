#include "ui/model/presentation.h"

#include <algorithm>

#include "ui/model/login_item.h"
#include "ui/model/texts.h"
#include "ui/model/time_text.h"

namespace zavo {
namespace {

using Listener = HelperUIListenerState;

struct Facts {
  std::optional<long long> windowRemaining;
  bool windowOpen = false;
  bool requestExpired = false;
  bool requestActive = false;
  long long requestRemaining = 0;
};

Facts derive(const HelperUISnapshot& s) {
  Facts facts;
  if (s.pairingWindowEndsAt) facts.windowRemaining = secondsUntil(*s.pairingWindowEndsAt, s.now);
  facts.windowOpen = facts.windowRemaining.value_or(0) >= 1 && !s.revoking;
  if (s.pending) {
    facts.requestRemaining = secondsUntil(s.pending->expiresAt, s.now);
    facts.requestExpired = facts.requestRemaining == 0;
    facts.requestActive = !facts.requestExpired && !s.revoking;
  }
  return facts;
}

std::string localServiceLine(const Listener& listener) {
  if (const auto* ready = std::get_if<Listener::Ready>(&listener.state))
    return helperLocalized("Vantile助手：本机服务已启动（端口 %@）", {std::to_string(ready->port)});
  if (const auto* failed = std::get_if<Listener::Failed>(&listener.state))
    return helperLocalized("Vantile助手：本机服务启动失败（%@）", {failed->message});
  if (std::holds_alternative<Listener::Starting>(listener.state))
    return helperLocalized("Vantile助手：本机服务正在启动");
  return helperLocalized("Vantile助手：本机服务未监听");
}

std::string remoteServiceLine(const HelperUISnapshot& s) {
  const auto notReady = [] {
    return helperLocalized("Tailscale 监听：未就绪（请检查 Tailscale 是否已连接）");
  };
  if (!s.remoteAddress) return notReady();
  const auto& state = s.remoteListener.state;
  if (std::holds_alternative<Listener::Ready>(state))
    return helperLocalized("Tailscale 监听：已就绪 · %@", {*s.remoteAddress});
  if (const auto* failed = std::get_if<Listener::Failed>(&state))
    return helperLocalized("Tailscale 监听：%@ 启动失败（%@）",
                           {*s.remoteAddress, failed->message});
  if (std::holds_alternative<Listener::Starting>(state))
    return helperLocalized("Tailscale 监听：正在启动");
  return notReady();
}

void fillPairing(HelperUIPresentation& p, const HelperUISnapshot& s, const Facts& f) {
  if (s.revoking)
    p.phoneVerificationText = helperLocalized("iPhone 连接：正在撤销配对，暂不可验证");
  else if (f.requestActive)
    p.phoneVerificationText = helperLocalized("iPhone 连接：正在核对设备，尚未验证");
  else if (s.lastVerifiedRoute && s.lastVerifiedAt)
    p.phoneVerificationText =
        helperLocalized("最近认证请求：%@ · %@（不代表持续在线）",
                        {*s.lastVerifiedRoute, mediumTime(*s.lastVerifiedAt)});
  else if (!s.pairedPeers.empty())
    p.phoneVerificationText = helperLocalized("iPhone 连接：以 iPhone 上“检查连接”的结果为准");
  else
    p.phoneVerificationText =
        helperLocalized("iPhone 连接：尚未从 iPhone 验证（还没有已配对设备）");

  if (s.revoking)
    p.pairingWindowText = helperLocalized("配对窗口：正在撤销配对，暂不可用");
  else if (f.requestActive)
    p.pairingWindowText = helperLocalized("正在核对设备，暂不接受其他配对请求");
  else if (f.windowRemaining.value_or(0) > 0)
    p.pairingWindowText = helperLocalized("允许新设备配对 · 剩余 %lld 秒", {*f.windowRemaining});
  else if (!s.pairingWindowEndsAt)
    p.pairingWindowText = helperLocalized("新设备配对已关闭");
  else
    p.pairingWindowText = helperLocalized("配对时间已结束，可重新开启后重试");

  p.enablePairingEnabled = !s.revoking && !f.windowOpen && !f.requestActive;
  p.closePairingEnabled = !s.revoking && (f.windowOpen || f.requestActive);
  p.hasPending = p.approveEnabled = p.denyEnabled = f.requestActive;
  p.pendingExpired = f.requestExpired;

  if (!s.pending) {
    p.pendingCodeText = helperLocalized("暂无待确认的配对请求");
  } else if (f.requestExpired) {
    p.pendingCodeText = helperLocalized("配对码已过期");
    p.pendingDeviceText = helperLocalized("设备 %@ · 旧码已清除", {s.pending->shortDeviceID()});
    p.pendingRemainingText = helperLocalized("请重新开启配对后重试。");
  } else {
    p.pendingCodeText = helperLocalized("配对码 %@", {s.pending->displayCode});
    p.pendingDeviceText = helperLocalized("设备 %@", {s.pending->shortDeviceID()});
    p.pendingRemainingText = helperLocalized("有效期剩余 %lld 秒", {f.requestRemaining});
  }
  if (f.requestExpired) {
    p.pairingNoticeText = helperLocalized("配对码已过期，请重新开启配对后重试。");
    p.pairingNoticeHidden = false;
  } else {
    p.pairingNoticeText = s.pairingNotice.value_or("");
    p.pairingNoticeHidden = p.pairingNoticeText.empty();
  }
}

void fillPeers(HelperUIPresentation& p, const HelperUISnapshot& s) {
  if (s.revoking)
    p.peerSummaryText = helperLocalized("已配对设备：正在撤销…");
  else if (!s.pairedPeers.empty())
    p.peerSummaryText =
        helperLocalized("已配对设备：%lld 台", {static_cast<long long>(s.pairedPeers.size())});
  else
    p.peerSummaryText = helperLocalized("尚未配对 Zavo，请先开启配对。");

  const std::string separator = helperLocalized("、");
  for (const HelperUIPeer& peer : s.pairedPeers) {
    if (!p.peerListText.empty()) p.peerListText += separator;
    p.peerListText += peer.displayName();
  }
  p.peerListHidden = p.peerListText.empty() || s.revoking;
  p.revoking = s.revoking;
  p.revokingPeerIDs = s.revokingPeerIDs;
  p.revokeEnabled = !s.revoking && !s.pairedPeers.empty();
}

void fillPermissions(HelperUIPresentation& p, const HelperUISnapshot& s) {
  p.accessibilityGranted = s.accessibilityGranted;
  p.accessibilityText =
      helperLocalized(s.accessibilityGranted ? "辅助功能 · 已授权，用于发送文字"
                                             : "辅助功能 · 未授权，发送文字时需要");
  p.accessibilityButtonTitle =
      helperLocalized(s.accessibilityGranted ? "查看设置" : "打开辅助功能权限");
  p.screenRecordingGranted = s.screenRecordingGranted;
  p.screenRecordingText =
      helperLocalized(s.screenRecordingGranted ? "屏幕录制 · 已授权，用于增强视频"
                                               : "屏幕录制 · 未授权，增强视频时需要");
  p.screenRecordingButtonTitle =
      helperLocalized(s.screenRecordingGranted ? "查看设置" : "打开屏幕录制权限");
}

void fillReceive(HelperUIPresentation& p, const HelperUISnapshot& s) {
  if (s.folderError) {
    p.receiveText = helperLocalized("文件接收：接收位置不可用");
    p.receiveDetailText = *s.folderError;
  } else if (s.receiveDirectory) {
    p.receiveText = helperLocalized("文件接收：%@", {*s.receiveDirectory});
    if (s.receiving)
      p.receiveDetailText = helperLocalized("正在接收…");
    else if (s.lastReceivedName)
      p.receiveDetailText = helperLocalized("最近收到：%@", {*s.lastReceivedName});
    else
      p.receiveDetailText = helperLocalized("单个文件最多 128 MB；重名另存，不自动打开。");
  } else {
    p.receiveText = helperLocalized("文件接收：请先选择文件夹（不需要辅助功能权限）");
    p.receiveDetailText = helperLocalized("收到文件后不会自动打开。");
  }
  p.receiveDetailHidden = false;
  p.revealFolderEnabled = !s.revoking && s.receiveDirectory.has_value();
  p.chooseFolderEnabled = !s.revoking && !s.receiving;
}

void fillOutgoing(HelperUIPresentation& p, const HelperUISnapshot& s) {
  p.recipients = s.pairedPeers;
  std::ranges::stable_sort(p.recipients, {}, &HelperUIPeer::shortID);

  const bool locking = s.preparingFile || s.hasOutgoingOffer;
  std::optional<Uuid> wanted = s.selectedRecipientID;
  if (locking) wanted = s.outgoingRecipient ? std::optional(s.outgoingRecipient->id) : std::nullopt;
  const HelperUIPeer* selected = nullptr;
  if (wanted)
    if (auto found = std::ranges::find(p.recipients, *wanted, &HelperUIPeer::id);
        found != p.recipients.end())
      selected = &*found;
  if (!selected && !p.recipients.empty()) selected = &p.recipients.front();
  if (selected) p.selectedRecipientID = selected->id;

  if (s.revoking)
    p.recipientLabel = helperLocalized("发送对象：不可用（正在撤销配对）");
  else if (s.preparingFile && s.outgoingRecipient)
    p.recipientLabel =
        helperLocalized("发送对象：%@（准备中，已锁定）", {s.outgoingRecipient->displayName()});
  else if (s.hasOutgoingOffer && s.outgoingRecipient)
    p.recipientLabel =
        helperLocalized("发送对象：%@（待发送，已锁定）", {s.outgoingRecipient->displayName()});
  else if (!selected)
    p.recipientLabel = helperLocalized("发送对象：暂无已配对设备");
  else
    p.recipientLabel = helperLocalized("发送对象：%@", {selected->displayName()});

  p.recipientLocked = s.revoking || locking;
  if (s.revoking)
    p.recipientLockText = helperLocalized("正在撤销配对。");
  else if (s.hasOutgoingOffer)
    p.recipientLockText = helperLocalized("已有待发送文件，取消后才能更换收件人或重新选择文件。");
  else
    p.recipientLockText = helperLocalized("正在准备文件，完成后才能更换收件人。");
  p.recipientLockTextHidden = !p.recipientLocked;
  p.sendEnabled = !p.recipients.empty() && !locking && !s.revoking;
  p.cancelEnabled = !s.revoking && locking;
  p.outgoingText = s.outgoingStatus;
}

}  // namespace

HelperUIPresentation HelperUIPresentation::make(const HelperUISnapshot& s) {
  const Facts facts = derive(s);
  HelperUIPresentation p;
  p.versionText = helperLocalized("版本 %@（Build %@）", {s.version, s.build});
  p.localServiceText = localServiceLine(s.localListener);
  p.remoteServiceText = remoteServiceLine(s);
  fillPairing(p, s, facts);
  fillPeers(p, s);
  fillPermissions(p, s);
  fillReceive(p, s);
  fillOutgoing(p, s);

  const auto login =
      loginItemPresentation(s.loginItemState, s.appInstallLocation, s.loginItemError);
  p.loginItemState = s.loginItemState;
  p.loginItemError = s.loginItemError;
  p.loginItemDetailText = login.detail;
  p.loginItemShowsRecheck = login.showsRecheck;
  p.loginItemShowsSettings = login.showsSettings;
  p.loginItemToggleEnabled = login.toggleEnabled;

  p.setupFlow = HelperSetupFlow::make(HelperSetupFlowSnapshot::from(s));
  p.visual =
      makeVisualState(s, facts.requestActive, facts.windowOpen, {login.tone, login.symbolName});
  p.statusSummary = HelperUIStatusSummary::make(
      s, facts.requestActive, facts.windowOpen ? facts.windowRemaining : std::nullopt,
      p.localServiceText);
  return p;
}

}  // namespace zavo
