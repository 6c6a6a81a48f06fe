#include "ui/views/lan_setup_view.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>

#include "../gallery/lan_samples.h"
#include "support/qr_reader.h"
#include "view_rig.h"

namespace zavo {
namespace {

using rig::click;
using rig::find;
using Phase = samples::LANPhase;

struct LANTest : testing::Test {
  LANTest() { rig::application(); }
  ~LANTest() override { appearance::use(false); }

  HelperLANSetupView::Callbacks callbacks() {
    HelperLANSetupView::Callbacks c;
    c.change = [this](bool on, std::optional<std::string> id) {
      calls.names.push_back(std::string("change ") + (on ? "on " : "off ") + id.value_or("(none)"));
    };
    c.select = [this](std::string id) { calls.names.push_back("select " + id); };
    c.copy = calls.record("copy");
    c.pair = calls.record("pair");
    c.refresh = calls.record("refresh");
    c.renew = calls.record("renew");
    c.startInvitation = calls.record("startInvitation");
    c.cancelInvitation = calls.record("cancelInvitation");
    c.regenerateInvitation = calls.record("regenerateInvitation");
    c.approveInvitation = calls.record("approveInvitation");
    c.denyInvitation = calls.record("denyInvitation");
    return c;
  }

  std::vector<std::string> press(QWidget& root, const char* identifier) {
    calls.names.clear();
    click(find(root, identifier));
    return calls.names;
  }

  rig::Calls calls;
};

TEST_F(LANTest, QRCodesReadBackFromTheRealWindowInLightAndDark) {
  for (bool dark : {false, true}) {
    appearance::use(dark);
    HelperLANSetupView view(callbacks());
    view.apply(samples::lanSnapshot(Phase::ready));
    rig::show(view, {580, 560});
    // Too low for the whole view: the code is brought into sight when it appears.
    auto snapshot = samples::lanSnapshot(Phase::scannable);
    view.apply(snapshot);
    QTest::qWait(300);
    const QImage screenshot = view.screen()->grabWindow(view.winId()).toImage();
    EXPECT_EQ(readQRCodes(screenshot), std::vector<std::string>{*snapshot.invitation->scanText})
        << dark;
  }
}

TEST_F(LANTest, QRCodesStaySharpAndReadableAtTwiceTheScale) {
  QTemporaryDir folder;
  for (const char* look : {"--light", "--dark"}) {
    const QString file = folder.filePath(QString("lan%1.png").arg(look));
    QProcess gallery;
    auto environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_SCALE_FACTOR", "2");
    gallery.setProcessEnvironment(environment);
    gallery.start(QCoreApplication::applicationDirPath() + "/ui_gallery",
                  {"lan-scannable", look, "--size", "520x480", "--screenshot", file});
    ASSERT_TRUE(gallery.waitForFinished(20'000));
    const QImage screenshot(file);
    ASSERT_FALSE(screenshot.isNull());
    EXPECT_EQ(readQRCodes(screenshot), std::vector<std::string>{samples::longestScanText()})
        << look;
  }
}

TEST_F(LANTest, DrawsModulesOnWholePixelsAndRefusesTooLongATexts) {
  const std::string text = samples::longestScanText();
  for (int side : {240, 480}) {
    const QImage image = qrImage(text, side);
    ASSERT_EQ(image.width(), side);
    // Every pixel is black or white: no module edge falls between two pixels.
    for (int y = 0; y < side; ++y)
      for (int x = 0; x < side; ++x) {
        const QRgb pixel = image.pixel(x, y);
        ASSERT_TRUE(pixel == qRgb(0, 0, 0) || pixel == qRgb(255, 255, 255)) << x << "," << y;
      }
  }
  EXPECT_TRUE(qrImage(text + "x", 240).isNull());
}

TEST_F(LANTest, ReportsTheSwitchWhateverMovesItButTheSnapshot) {
  HelperLANSetupView view(callbacks());
  rig::show(view);
  view.apply({.options = {{"lan0:2:ethernet:10.0.0.2", "有线网络 · lan0 · 10.0.0.2"}},
              .selectedID = "lan0:2:ethernet:10.0.0.2"});
  calls.names.clear();
  // As a screen reader does it: without a click.
  view.toggle().toggle();
  EXPECT_EQ(calls.names, std::vector<std::string>{"change on lan0:2:ethernet:10.0.0.2"});
  view.legacyToggle().toggle();
  EXPECT_FALSE(find(view, "helperLANLegacyGroup").isHidden());
  calls.names.clear();
  view.apply({.selectedID = "lan0:2:ethernet:10.0.0.2", .enabled = true});
  view.apply({.selectedID = "lan0:2:ethernet:10.0.0.2"});
  EXPECT_TRUE(calls.names.empty());
}

TEST_F(LANTest, ShowsTheFirstSnapshotWithNothingChoosable) {
  HelperLANSetupView view(callbacks());
  rig::show(view);
  calls.names.clear();
  QTest::mouseClick(&view.toggle(), Qt::LeftButton, {}, QPoint(8, view.toggle().height() / 2));
  EXPECT_EQ(calls.names, std::vector<std::string>{"change on (none)"});

  view.apply({});
  EXPECT_EQ(view.options().count(), 1);
  EXPECT_EQ(view.options().itemText(0).toStdString(), "暂无可用的 Wi-Fi 或有线网络");
  EXPECT_FALSE(view.options().isEnabled());
  EXPECT_FALSE(view.toggle().isEnabled());
  EXPECT_TRUE(view.legacyQR().isHidden());
  EXPECT_EQ(find<QLabel>(view, "helperLANInvitationStatus").text().toStdString(),
            "开启局域网增强后可生成一次性扫码邀请。");
  for (const char* refused :
       {"helperLANStartScanPairing", "helperLANCopyCode", "helperLANPair", "helperLANRenewCode"})
    EXPECT_TRUE(press(view, refused).empty()) << refused;
  EXPECT_EQ(press(view, "helperLANRefresh"), std::vector<std::string>{"refresh"});
}

TEST_F(LANTest, EachPhaseOffersOnlyItsButtons) {
  HelperLANSetupView view(callbacks());
  rig::show(view);
  const struct {
    Phase phase;
    std::vector<std::string> pressed;
  } cases[] = {
      {Phase::unavailable, {}},
      {Phase::ready, {"startInvitation"}},
      {Phase::scannable, {"cancelInvitation", "regenerateInvitation"}},
      {Phase::awaitingConfirmation,
       {"cancelInvitation", "regenerateInvitation", "approveInvitation", "denyInvitation"}},
      {Phase::committed, {"startInvitation", "regenerateInvitation"}},
  };
  for (const auto& c : cases) {
    view.apply(samples::lanSnapshot(c.phase));
    std::vector<std::string> all;
    for (const char* button :
         {"helperLANStartScanPairing", "helperLANCancelInvitation", "helperLANRegenerateInvitation",
          "helperLANApprovePairing", "helperLANDenyPairing"})
      for (auto& call : press(view, button)) all.push_back(call);
    EXPECT_EQ(all, c.pressed) << static_cast<int>(c.phase);
  }

  auto waiting = samples::lanSnapshot(Phase::awaitingConfirmation);
  waiting.invitation->canConfirm = false;
  view.apply(waiting);
  EXPECT_FALSE(view.invitationConfirmation().isHidden());
  EXPECT_TRUE(press(view, "helperLANApprovePairing").empty());
  QString status = find<QLabel>(view, "helperLANInvitationStatus").text();
  status.remove(QChar(0x2060)).replace(QChar(0x00A0), ' ');
  EXPECT_EQ(status.toStdString(), "二维码已撤下。请在此核对两端数字，一致再允许。 · 剩余 54 秒");
}

// However narrow the window, the countdown wraps as a whole.
TEST_F(LANTest, KeepsTheCountdownOnOneLine) {
  HelperLANSetupView view(callbacks());
  auto snapshot = samples::lanSnapshot(Phase::scannable);
  snapshot.invitation->secondsRemaining = 120;
  view.apply(snapshot);
  const auto& status = find<QLabel>(view, "helperLANInvitationStatus");
  EXPECT_EQ(rig::breaksItsLastPart(status), std::nullopt);
  // Heard as written, without the marks that hold the countdown together.
  EXPECT_TRUE(QAccessible::queryAccessibleInterface(const_cast<QLabel*>(&status))
                  ->text(QAccessible::Name)
                  .endsWith(" · 剩余 120 秒"));
}

TEST_F(LANTest, ShowsTheFingerprintAndSendsTheChosenNetwork) {
  HelperLANSetupView view(callbacks());
  rig::show(view);
  auto snapshot = samples::lanSnapshot(Phase::off);
  snapshot.setupText = "zavomac-lan://v1/x";
  snapshot.certificateSHA256 = Bytes(32);
  for (std::uint8_t i = 0; i < 32; ++i) (*snapshot.certificateSHA256)[i] = i;
  view.apply(snapshot);
  const QString fingerprint = find<QLabel>(view, "helperLANFingerprint").text();
  EXPECT_EQ(fingerprint.size(), 95);
  EXPECT_TRUE(fingerprint.startsWith("00 01 02") && fingerprint.endsWith("1E 1F"));
  snapshot.certificateSHA256->push_back(0);
  view.apply(snapshot);
  EXPECT_TRUE(find<QLabel>(view, "helperLANFingerprint").text().isEmpty());

  calls.names.clear();
  view.options().activated(1);
  view.options().activated(5);
  EXPECT_EQ(calls.names, std::vector<std::string>{"select eth0:2:ethernet:10.0.0.7"});
  EXPECT_EQ(press(view, "helperLANRenewCode"), std::vector<std::string>{"renew"});
  snapshot.enabled = true;
  view.apply(snapshot);
  EXPECT_TRUE(press(view, "helperLANRenewCode").empty());
  EXPECT_EQ(press(view, "helperLANPair"), std::vector<std::string>{"pair"});

  click(view.legacyToggle());
  EXPECT_EQ(view.legacyToggle().title().toStdString(), "收起旧版设置码");
  view.apply(snapshot);
  EXPECT_TRUE(view.legacyToggle().isChecked());
}

// What the user must compare is heard with its name, and the pop-up by its label: on this
// platform a pop-up's own name is its current item.
TEST_F(LANTest, AScreenReaderHearsTheCodesToCompareAndTheNetworkPopUpsLabel) {
  HelperLANSetupView view(callbacks());
  auto snapshot = samples::lanSnapshot(Phase::awaitingConfirmation);
  snapshot.setupText = "zavomac-lan://v1/x";
  snapshot.certificateSHA256 = Bytes(32, 0xAB);
  view.apply(snapshot);
  view.legacyToggle().click();
  rig::show(view);
  const auto heard = [&](const char* identifier) {
    return QAccessible::queryAccessibleInterface(&find(view, identifier))
        ->text(QAccessible::Name)
        .toStdString();
  };
  EXPECT_EQ(heard("helperLANPairingCode"), "配对码 " + *snapshot.invitation->displayCode);
  EXPECT_EQ(
      heard("helperLANFingerprint"),
      "证书指纹（SHA-256） " + find<QLabel>(view, "helperLANFingerprint").text().toStdString());

  QAccessibleInterface* popup = QAccessible::queryAccessibleInterface(&view.options());
  const auto labels = popup->relations(QAccessible::Label);
  ASSERT_EQ(labels.size(), 1);
  EXPECT_EQ(labels.front().first->text(QAccessible::Name).toStdString(), "局域网接口");

  view.apply(samples::lanSnapshot(Phase::ready));
  EXPECT_EQ(heard("helperLANPairingCode"), "配对码");
}

// In a low window, the codes to compare come wholly into sight when they appear, and once the
// request is denied the scan-pairing card does, cut by no stale position.
TEST_F(LANTest, BringsTheConfirmationAndThenItsCardWhollyIntoSight) {
  for (QSize size : {QSize(520, 480), QSize(580, 560), QSize(840, 760)})
    for (bool legacy : {false, true}) {
      const auto where = testing::Message() << size.width() << (legacy ? " legacy" : "");
      HelperLANSetupView view(callbacks());
      view.apply(samples::lanSnapshot(Phase::ready));
      if (legacy) view.legacyToggle().click();
      rig::show(view, size);
      view.apply(samples::lanSnapshot(Phase::scannable));
      QTest::qWait(50);
      view.apply(samples::lanSnapshot(Phase::awaitingConfirmation));
      QTest::qWait(50);
      EXPECT_TRUE(rig::wholeInSight(view.scrollArea(), view.invitationConfirmation())) << where;

      click(find(view, "helperLANDenyPairing"));
      view.apply(samples::lanSnapshot(Phase::ready));
      QTest::qWait(50);
      auto* card = find(view, "helperLANStartScanPairing").parentWidget();
      while (card && !dynamic_cast<HelperInsetCard*>(card)) card = card->parentWidget();
      ASSERT_TRUE(card);
      EXPECT_TRUE(rig::wholeInSight(view.scrollArea(), *card)) << where;
    }
}

// Short content fills the window from the top without a scroll bar; long content scrolls to its
// end and no further.
TEST_F(LANTest, ScrollsAsFarAsItsContentAndNoFurther) {
  for (QSize size : {QSize(840, 760), QSize(520, 480)})
    for (Phase phase : {Phase::ready, Phase::absent, Phase::awaitingConfirmation}) {
      HelperLANSetupView view(callbacks());
      view.apply(samples::lanSnapshot(phase));
      if (phase == Phase::absent) view.legacyToggle().click();
      rig::show(view, size);
      QScrollArea& area = view.scrollArea();
      const auto where = testing::Message() << size.width() << "x" << size.height() << " phase "
                                            << static_cast<int>(phase);
      EXPECT_EQ(rig::scrollsPastTheContent(area), 0) << where;
      EXPECT_TRUE(rig::scrollBarIsShownOnlyWhenNeeded(area)) << where;
    }
}

}  // namespace
}  // namespace zavo
