#include "ui/model/status_summary.h"

#include "ui/model/texts.h"
#include "ui/model/time_text.h"

namespace zavo {
namespace {

using Tone = HelperUIStatusTone;
using Listener = HelperUIListenerState;

template <class Case>
bool is(const Listener& listener) {
  return std::holds_alternative<Case>(listener.state);
}

HelperUIStatusVisual permissionVisual(bool granted) {
  return granted ? HelperUIStatusVisual{Tone::ready, "checkmark.circle.fill"}
                 : HelperUIStatusVisual{Tone::optional, "circle.dashed"};
}

}  // namespace

HelperUIStatusSummary HelperUIStatusSummary::make(const HelperUISnapshot& s, bool hasPending,
                                                  std::optional<long long> pairingRemaining,
                                                  const std::string& localServiceText) {
  if (hasPending) return empty();
  const auto card = [](std::string title, std::string detail, Tone tone, std::string symbol) {
    return HelperUIStatusSummary{std::move(title), std::move(detail), tone, std::move(symbol),
                                 false};
  };
  if (s.revoking)
    return card(helperLocalized("正在撤销配对"),
                helperLocalized("完成后，iPhone 需要重新配对才能使用助手功能。"), Tone::blocked,
                "lock.slash.fill");
  if (is<Listener::Failed>(s.localListener) || is<Listener::Stopped>(s.localListener))
    return card(helperLocalized("助手服务未运行"), localServiceText, Tone::blocked,
                "exclamationmark.triangle.fill");
  if (is<Listener::Starting>(s.localListener))
    return card(helperLocalized("助手正在启动"), helperLocalized("启动完成后即可配对或连接。"),
                Tone::progress, "hourglass");
  if (pairingRemaining && *pairingRemaining >= 1)
    return card(
        helperLocalized("正在等待 iPhone 配对"),
        helperLocalized("到 iPhone 的助手页面发起配对，剩余 %lld 秒。", {*pairingRemaining}),
        Tone::progress, "dot.radiowaves.left.and.right");
  const auto peers = static_cast<long long>(s.pairedPeers.size());
  if (peers > 0 && s.lastVerifiedRoute && s.lastVerifiedAt)
    return card(helperLocalized("助手已就绪"),
                helperLocalized("已授权 %ld 台 iPhone · 最近认证：%@ %@",
                                {peers, *s.lastVerifiedRoute, shortTime(*s.lastVerifiedAt)}),
                Tone::ready, "checkmark.seal");
  if (peers > 0)
    return card(
        helperLocalized("助手已就绪"),
        helperLocalized("已授权 %ld 台 iPhone。在 iPhone 上连接这台 Mac 即可使用。", {peers}),
        Tone::ready, "checkmark.seal");
  return card(helperLocalized("还没有配对 iPhone"),
              helperLocalized("同一局域网用“扫码配对”最快；异地使用 Tailscale 时开启配对窗口。"),
              Tone::attention, "qrcode.viewfinder");
}

HelperUIVisualState makeVisualState(const HelperUISnapshot& s, bool requestActive, bool windowOpen,
                                    const HelperUIStatusVisual& loginItem) {
  HelperUIVisualState visual;
  const auto& local = s.localListener;
  if (is<Listener::Ready>(local))
    visual.localService = {Tone::ready, "checkmark.seal"};
  else if (is<Listener::Failed>(local))
    visual.localService = {Tone::blocked, "exclamationmark.triangle.fill"};
  else if (is<Listener::Stopped>(local))
    visual.localService = {Tone::blocked, "pause.circle.fill"};
  else
    visual.localService = {Tone::progress, "hourglass"};

  const auto& remote = s.remoteListener;
  if (!s.remoteAddress || is<Listener::Stopped>(remote))
    visual.remoteService = {Tone::neutral, "network.slash"};
  else if (is<Listener::Ready>(remote))
    visual.remoteService = {Tone::ready, "network"};
  else if (is<Listener::Failed>(remote))
    visual.remoteService = {Tone::blocked, "exclamationmark.triangle.fill"};
  else
    visual.remoteService = {Tone::progress, "hourglass"};

  const bool verified = s.lastVerifiedRoute && s.lastVerifiedAt;
  visual.phoneVerification = {s.revoking      ? Tone::blocked
                              : requestActive ? Tone::attention
                              : verified      ? Tone::ready
                                              : Tone::neutral,
                              "iphone"};

  if (s.revoking)
    visual.pairing = {Tone::blocked, "lock.slash.fill"};
  else if (requestActive)
    visual.pairing = {Tone::attention, "key.horizontal.fill"};
  else if (windowOpen)
    visual.pairing = {Tone::progress, "dot.radiowaves.left.and.right"};
  else if (!s.pairedPeers.empty())
    visual.pairing = {Tone::ready, "checkmark.shield.fill"};
  else
    visual.pairing = {Tone::neutral, "person.badge.plus"};

  visual.accessibility = permissionVisual(s.accessibilityGranted);
  visual.screenRecording = permissionVisual(s.screenRecordingGranted);

  if (s.folderError)
    visual.receive = {Tone::blocked, "exclamationmark.folder.fill"};
  else if (s.receiving)
    visual.receive = {Tone::progress, "arrow.down.circle.fill"};
  else if (s.receiveDirectory)
    visual.receive = {Tone::ready, "tray.and.arrow.down.fill"};
  else
    visual.receive = {Tone::optional, "folder"};

  if (s.revoking)
    visual.outgoing = {Tone::blocked, "lock.slash.fill"};
  else if (s.preparingFile)
    visual.outgoing = {Tone::progress, "hourglass"};
  else if (s.hasOutgoingOffer)
    visual.outgoing = {Tone::attention, "paperplane.fill"};
  else
    visual.outgoing = {Tone::neutral, "paperplane"};

  visual.loginItem = loginItem;
  visual.hasPairedPeers = !s.pairedPeers.empty();
  return visual;
}

}  // namespace zavo
