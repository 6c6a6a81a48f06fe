#include "ui/model/presentation.h"

#include <gtest/gtest.h>

#include <functional>

#include "ui_samples.h"

namespace zavo {
namespace {

using samples::at;
using samples::peer;

HelperUIPendingPairing request(Date expiresAt) {
  return {"123456", samples::uuid("0A000000-0000-0000-0000-000000000001"), expiresAt};
}

TEST(Presentation, CountsTheWindowUpAndClosesItAtItsEnd) {
  auto s = samples::readySnapshot();
  s.pairingWindowEndsAt = s.now + std::chrono::milliseconds(200);
  auto p = HelperUIPresentation::make(s);
  EXPECT_EQ(p.pairingWindowText, "允许新设备配对 · 剩余 1 秒");
  EXPECT_TRUE(p.closePairingEnabled);
  EXPECT_FALSE(p.enablePairingEnabled);

  s.pairingWindowEndsAt = s.now;
  p = HelperUIPresentation::make(s);
  EXPECT_EQ(p.pairingWindowText, "配对时间已结束，可重新开启后重试");
  EXPECT_TRUE(p.enablePairingEnabled);
  EXPECT_FALSE(p.closePairingEnabled);

  s.revoking = true;
  s.pairingWindowEndsAt = s.now + std::chrono::seconds(30);
  p = HelperUIPresentation::make(s);
  EXPECT_EQ(p.pairingWindowText, "配对窗口：正在撤销配对，暂不可用");
  EXPECT_FALSE(p.enablePairingEnabled || p.closePairingEnabled);
  EXPECT_EQ(p.statusSummary.title, "正在撤销配对");
}

TEST(Presentation, ExpiresARequestAtItsInstant) {
  auto s = samples::readySnapshot();
  s.pending = request(s.now + std::chrono::milliseconds(500));
  auto p = HelperUIPresentation::make(s);
  EXPECT_TRUE(p.hasPending && p.approveEnabled && p.denyEnabled);
  EXPECT_EQ(p.pendingCodeText, "配对码 123456");
  EXPECT_EQ(p.pendingRemainingText, "有效期剩余 1 秒");
  EXPECT_TRUE(p.statusSummary.hidden);

  s.pending = request(s.now);
  s.pairingNotice = "仅当两端数字一致时允许。";
  p = HelperUIPresentation::make(s);
  EXPECT_FALSE(p.hasPending || p.approveEnabled || p.denyEnabled);
  EXPECT_TRUE(p.pendingExpired);
  EXPECT_EQ(p.pendingCodeText, "配对码已过期");
  EXPECT_EQ(p.pendingDeviceText, "设备 0A000000 · 旧码已清除");
  EXPECT_EQ(p.pairingNoticeText, "配对码已过期，请重新开启配对后重试。");
  EXPECT_FALSE(p.pairingNoticeHidden);
  EXPECT_TRUE(p.enablePairingEnabled);
  EXPECT_EQ(p.statusSummary.title, "助手已就绪");
}

TEST(Presentation, SortsRecipientsAndLocksTheOfferedOne) {
  auto s = samples::readySnapshot();
  const auto f0 = peer("F0000000-0000-0000-0000-000000000000", "F");
  const auto a0 = peer("0A000000-0000-0000-0000-000000000000", "A");
  const auto b9 = peer("9B000000-0000-0000-0000-000000000000", "B");
  s.pairedPeers = {f0, a0, b9};
  s.selectedRecipientID = samples::uuid("11111111-0000-0000-0000-000000000000");
  auto p = HelperUIPresentation::make(s);
  EXPECT_EQ(p.recipients, (std::vector{a0, b9, f0}));
  EXPECT_EQ(p.peerListText, "F · F0000000、A · 0A000000、B · 9B000000");
  EXPECT_EQ(p.selectedRecipientID, a0.id);

  s.selectedRecipientID = b9.id;
  s.hasOutgoingOffer = true;
  s.outgoingRecipient = f0;
  p = HelperUIPresentation::make(s);
  EXPECT_EQ(p.selectedRecipientID, f0.id);
  EXPECT_EQ(p.recipientLabel, "发送对象：F · F0000000（待发送，已锁定）");
  EXPECT_TRUE(p.recipientLocked);
  EXPECT_FALSE(p.sendEnabled);
  EXPECT_TRUE(p.cancelEnabled);

  s.pairedPeers.clear();
  s.hasOutgoingOffer = false;
  p = HelperUIPresentation::make(s);
  EXPECT_EQ(p.recipientLabel, "发送对象：暂无已配对设备");
  EXPECT_FALSE(p.selectedRecipientID);
  EXPECT_TRUE(p.recipientLockTextHidden);
}

TEST(Presentation, ShowsWhatAPeerChoseAsItStands) {
  auto s = samples::readySnapshot();
  s.receiveDirectory = "/home/a/Zavo";
  s.lastReceivedName = "<img src=x>&a%@.txt";
  EXPECT_EQ(HelperUIPresentation::make(s).receiveDetailText, "最近收到：<img src=x>&a%@.txt");
  s.folderError = "拒绝访问";
  const auto p = HelperUIPresentation::make(s);
  EXPECT_EQ(p.receiveText, "文件接收：接收位置不可用");
  EXPECT_EQ(p.receiveDetailText, "拒绝访问");
  EXPECT_TRUE(p.revealFolderEnabled);
  EXPECT_EQ(p.visual.receive,
            (HelperUIStatusVisual{HelperUIStatusTone::blocked, "exclamationmark.folder.fill"}));
}

TEST(Presentation, NamesTheServicesAndStaysEqualForEqualSnapshots) {
  auto s = samples::readySnapshot();
  s.remoteListener = HelperUIListenerState::ready(5910);
  auto p = HelperUIPresentation::make(s);
  EXPECT_EQ(p.localServiceText, "Vantile助手：本机服务已启动（端口 5910）");
  EXPECT_EQ(p.remoteServiceText, "Tailscale 监听：未就绪（请检查 Tailscale 是否已连接）");
  EXPECT_EQ(p.visual.remoteService.symbolName, "network.slash");
  EXPECT_EQ(p.setupFlow.items[0].statusText, "本机助手服务已启动（端口 5910）");
  EXPECT_EQ(p.setupFlow.nextAction, HelperSetupNextAction::checkOnIPhone);
  EXPECT_EQ(p, HelperUIPresentation::make(s));

  s.revokingPeerIDs = {s.pairedPeers[0].id};
  EXPECT_NE(p, HelperUIPresentation::make(s));
}

TEST(StatusSummary, TakesTheFirstRuleThatHolds) {
  using Tone = HelperUIStatusTone;
  using Change = std::function<void(HelperUISnapshot&)>;
  struct Case {
    Change change;
    std::string title;
    std::string detailStart;
    Tone tone;
    std::string symbol;
  };
  const std::vector<Case> cases{
      {[](auto& s) {
         s.revoking = true;
         s.localListener = HelperUIListenerState::failed("busy");
       },
       "正在撤销配对", "完成后，iPhone 需要重新配对", Tone::blocked, "lock.slash.fill"},
      {[](auto& s) { s.localListener = HelperUIListenerState::failed("端口已占用"); },
       "助手服务未运行", "Vantile助手：本机服务启动失败（端口已占用）", Tone::blocked,
       "exclamationmark.triangle.fill"},
      {[](auto& s) {
         s.localListener = HelperUIListenerState::starting();
         s.pairingWindowEndsAt = s.now + std::chrono::seconds(30);
       },
       "助手正在启动", "启动完成后即可配对或连接。", Tone::progress, "hourglass"},
      {[](auto& s) {
         s.pairedPeers.clear();
         s.pairingWindowEndsAt = s.now + std::chrono::milliseconds(29'500);
       },
       "正在等待 iPhone 配对", "到 iPhone 的助手页面发起配对，剩余 30 秒。", Tone::progress,
       "dot.radiowaves.left.and.right"},
      {[](auto& s) {
         s.lastVerifiedRoute = "局域网";
         s.lastVerifiedAt = s.now;
       },
       "助手已就绪", "已授权 1 台 iPhone · 最近认证：局域网 ", Tone::ready, "checkmark.seal"},
      {[](auto& s) { s.lastVerifiedRoute = "局域网"; }, "助手已就绪",
       "已授权 1 台 iPhone。在 iPhone 上连接这台 Mac 即可使用。", Tone::ready, "checkmark.seal"},
      {[](auto& s) { s.pairedPeers.clear(); }, "还没有配对 iPhone", "同一局域网用“扫码配对”最快",
       Tone::attention, "qrcode.viewfinder"},
  };
  for (const Case& c : cases) {
    auto s = samples::readySnapshot();
    c.change(s);
    const auto summary = HelperUIPresentation::make(s).statusSummary;
    EXPECT_EQ(summary.title, c.title);
    EXPECT_TRUE(summary.detail.starts_with(c.detailStart)) << summary.detail;
    EXPECT_EQ(summary.tone, c.tone) << c.title;
    EXPECT_EQ(summary.symbolName, c.symbol) << c.title;
    EXPECT_FALSE(summary.hidden) << c.title;
  }
}

TEST(SetupFlow, FollowsThePrecedenceOfItsNextAction) {
  auto s = HelperSetupFlowSnapshot::from(samples::readySnapshot());
  s.pairedPeerCount = 0;
  auto flow = HelperSetupFlow::make(s);
  EXPECT_EQ(flow.items[1].state, HelperSetupStepState::actionRequired);
  EXPECT_EQ(flow.nextAction, HelperSetupNextAction::openPairingWindow);
  EXPECT_EQ(flow.nextDetailText, "点下方“开启配对（2 分钟）”，再在 iPhone 发起配对。");

  s.localListener = HelperUIListenerState::starting();
  s.pairingWindowEndsAt = s.now + std::chrono::seconds(60);
  flow = HelperSetupFlow::make(s);
  EXPECT_EQ(flow.nextAction, HelperSetupNextAction::waitForLocalService);
  EXPECT_EQ(flow.items[1].statusText, "配对窗口已开启，等待 iPhone");

  s.pending = request(s.now + std::chrono::seconds(60));
  s.revoking = true;
  flow = HelperSetupFlow::make(s);
  EXPECT_EQ(flow.items[1].state, HelperSetupStepState::blocked);
  EXPECT_EQ(flow.nextAction, HelperSetupNextAction::none);
  EXPECT_TRUE(flow.showsPendingPriority);
}

}  // namespace
}  // namespace zavo
