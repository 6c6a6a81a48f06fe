#include "ui/model/setup_flow.h"

#include "ui/model/texts.h"

namespace zavo {
namespace {

using State = HelperSetupStepState;
using Step = HelperSetupStep;
using Action = HelperSetupNextAction;
using Listener = HelperUIListenerState;

struct Conditions {
  bool revoking;
  bool pendingActive;
  bool pendingExpired;
  bool pairingWindowOpen;
  bool hasPairedPeer;
};

HelperSetupChecklistItem item(Step step, std::string_view title, std::string status,
                              std::string_view detail, State state) {
  return {step, helperLocalized(title), std::move(status), helperLocalized(detail), state};
}

HelperSetupChecklistItem connectionItem(const Listener& listener) {
  constexpr std::string_view title = "连接准备";
  constexpr std::string_view localOnly = "这里只确认本机服务，不代表远程可达。";
  if (const auto* ready = std::get_if<Listener::Ready>(&listener.state))
    return item(
        Step::connection, title, helperLocalized("本机助手服务已启动（端口 %lld）", {ready->port}),
        "这里只确认本机服务，不代表远程可达。选择局域网增强或 Tailscale；未配对设备请继续第 2 步。",
        State::complete);
  if (const auto* failed = std::get_if<Listener::Failed>(&listener.state))
    return item(Step::connection, title,
                helperLocalized("本机助手服务启动失败：%@", {failed->message}),
                "请查看下方连接状态。局域网增强或 Tailscale 仍是单独的网络选择。", State::blocked);
  if (std::holds_alternative<Listener::Starting>(listener.state))
    return item(Step::connection, title, helperLocalized("本机助手服务正在启动"), localOnly,
                State::waiting);
  return item(Step::connection, title, helperLocalized("本机助手服务未监听"),
              "请退出并重新打开 Vantile助手；网络方式仍单独确认。", State::blocked);
}

HelperSetupChecklistItem pairingItem(const HelperSetupFlowSnapshot& s, const Conditions& c) {
  constexpr std::string_view title = "配对 iPhone";
  if (c.revoking)
    return item(Step::pairing, title, helperLocalized("正在撤销配对，暂不可操作"),
                "撤销完成后，所有设备都需要重新配对。", State::blocked);
  if (c.pendingActive)
    return item(Step::pairing, title, helperLocalized("等待你核对并允许此设备"),
                "先核对上方 6 位数字；一致再允许，不一致拒绝。", State::pending);
  if (c.pendingExpired)
    return item(Step::pairing, title, helperLocalized("配对码已过期，旧码已清除"),
                "旧配对码已过期；请重新开启配对窗口后重试。", State::actionRequired);
  if (c.hasPairedPeer)
    return item(Step::pairing, title,
                helperLocalized("已配对 %lld 台；无需重新配对", {s.pairedPeerCount}),
                "已配对的 iPhone 无需重新配对；需要新增另一台时再开启配对窗口。", State::complete);
  if (c.pairingWindowOpen)
    return item(Step::pairing, title, helperLocalized("配对窗口已开启，等待 iPhone"),
                "helper.route.startPairing", State::waiting);
  return item(Step::pairing, title, helperLocalized("尚未配对"), "helper.route.enableThenPair",
              State::actionRequired);
}

HelperSetupChecklistItem permissionsItem(const HelperSetupFlowSnapshot& s) {
  const auto onOff = [](bool granted) { return helperLocalized(granted ? "已开启" : "未开启"); };
  return item(
      Step::permissions, "可选功能",
      helperLocalized("可选 · 文字输入：%@；增强视频：%@",
                      {onOff(s.accessibilityGranted), onOff(s.screenRecordingGranted)}),
      "未开启屏幕录制不影响普通屏幕共享；未开启辅助功能不影响画面，只影响从 iPhone 输入文字。",
      s.accessibilityGranted && s.screenRecordingGranted ? State::complete : State::optional);
}

HelperSetupChecklistItem receiveFolderItem(const HelperSetupFlowSnapshot& s) {
  constexpr std::string_view title = "接收文件（可选）";
  constexpr std::string_view only = "仅用于接收文件；不影响连接和屏幕控制。";
  if (s.folderError)
    return item(Step::receiveFolder, title, helperLocalized("可选 · 接收位置不可用"),
                "请重新选择接收文件夹；不影响连接和屏幕控制。", State::optional);
  if (s.receiveDirectory)
    return item(Step::receiveFolder, title, helperLocalized("可选 · 接收文件夹已选择"), only,
                State::complete);
  return item(Step::receiveFolder, title, helperLocalized("可选 · 未选择接收文件夹"), only,
              State::optional);
}

}  // namespace

int number(HelperSetupStep step) { return static_cast<int>(step) + 1; }

bool isOptional(HelperSetupStep step) {
  return step == Step::permissions || step == Step::receiveFolder;
}

std::optional<HelperSetupStep> setupStepFromRaw(int raw) {
  if (raw < 0 || raw > 3) return std::nullopt;
  return static_cast<HelperSetupStep>(raw);
}

HelperSetupFlowSnapshot HelperSetupFlowSnapshot::from(const HelperUISnapshot& s) {
  return {s.now,
          s.localListener,
          s.pairingWindowEndsAt,
          s.pending,
          static_cast<long long>(s.pairedPeers.size()),
          s.accessibilityGranted,
          s.screenRecordingGranted,
          s.receiveDirectory,
          s.folderError,
          s.revoking};
}

HelperSetupFlow HelperSetupFlow::make(const HelperSetupFlowSnapshot& s) {
  Conditions c{};
  c.revoking = s.revoking;
  c.pendingActive = s.pending && s.now < s.pending->expiresAt;
  c.pendingExpired = s.pending && !c.pendingActive && !c.revoking;
  c.pairingWindowOpen = !c.revoking && s.pairingWindowEndsAt && s.now < *s.pairingWindowEndsAt;
  c.hasPairedPeer = s.pairedPeerCount > 0;

  HelperSetupFlow flow;
  flow.items = {connectionItem(s.localListener), pairingItem(s, c), permissionsItem(s),
                receiveFolderItem(s)};
  flow.showsPendingPriority = c.pendingActive;

  const auto next = [&](Action action, std::string_view title, std::string_view detail) {
    flow.nextAction = action;
    flow.nextTitleText = helperLocalized(title);
    flow.nextDetailText = helperLocalized(detail);
    return flow;
  };
  const auto& listener = s.localListener.state;
  if (c.revoking) return next(Action::none, "正在撤销配对", "撤销完成后，所有设备都需要重新配对。");
  if (c.pendingActive)
    return next(Action::reviewPending, "核对并允许此设备",
                "核对两端 6 位数字；一致再允许，不一致拒绝。");
  if (c.pendingExpired)
    return next(Action::openPairingWindow, "开启配对窗口",
                "旧配对码已过期；请重新开启配对窗口后重试。");
  if (std::holds_alternative<Listener::Failed>(listener) ||
      std::holds_alternative<Listener::Stopped>(listener))
    return next(Action::quitAndReopen, "恢复本机助手服务",
                "请退出并重新打开 Vantile助手；网络方式仍单独确认。");
  if (std::holds_alternative<Listener::Starting>(listener))
    return next(Action::waitForLocalService, "等待本机服务启动",
                "这里只确认本机服务，不代表远程可达。");
  if (!c.hasPairedPeer && c.pairingWindowOpen)
    return next(Action::waitForIPhone, "在 iPhone 发起配对", "helper.route.startPairing");
  if (!c.hasPairedPeer)
    return next(Action::openPairingWindow, "开启配对窗口",
                "点下方“开启配对（2 分钟）”，再在 iPhone 发起配对。");
  return next(Action::checkOnIPhone, "在 iPhone 检查连接", "helper.route.checkConnection");
}

}  // namespace zavo
