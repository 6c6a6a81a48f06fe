#include "ui/views/setup_guide_panel.h"

#include <gtest/gtest.h>

#include <QDrag>
#include <QTimer>

#include "../gallery/home_samples.h"
#include "view_rig.h"

namespace zavo {
namespace {

using rig::click;
using rig::find;

TEST(SetupGuide, ReportsLinksThatCannotBeOpenedOrCopied) {
  rig::application();
  std::vector<std::string> opened;
  bool copies = true;
  HelperSetupGuidePanel::Actions actions;
  actions.openURL = [&](const QUrl& url) {
    opened.push_back(url.toString().toStdString());
    return false;
  };
  actions.copyText = [&](const QString&) { return copies; };
  // The desktop answers once what shows the settings has ended.
  std::function<void(bool)> sharing;
  actions.openSharingSettings = [&](std::function<void(bool)> answered) { sharing = answered; };
  HelperSetupGuidePanel panel(std::move(actions));
  rig::show(panel);
  ASSERT_TRUE(panel.showGuide(0));

  click(find(panel, "helperGuideOpenSharingSettings"));
  ASSERT_TRUE(sharing);
  EXPECT_TRUE(panel.linkNotice().isHidden());
  std::exchange(sharing, nullptr)(false);
  EXPECT_TRUE(panel.linkNotice().isVisible());
  EXPECT_EQ(panel.linkNotice().text().toStdString(),
            "未能打开屏幕共享设置。请手动打开“系统设置”>“通用”>“共享”。");
  // The presentation comes again every second; the notice stays until the step changes.
  panel.apply(HelperUIPresentation{});
  panel.apply(HelperUIPresentation{});
  EXPECT_TRUE(panel.linkNotice().isVisible());

  click(find(panel, "helperGuideOpenSharingSettings"));
  std::exchange(sharing, nullptr)(true);
  EXPECT_TRUE(panel.linkNotice().isHidden());
  // An answer that comes once the user has gone on belongs to no step that is shown.
  click(find(panel, "helperGuideOpenSharingSettings"));
  click(find(panel, "helperGuideNext"));
  sharing(false);
  click(find(panel, "helperGuideNext"));
  EXPECT_TRUE(panel.linkNotice().isHidden());
  EXPECT_TRUE(opened.empty());
  click(find(panel, "helperGuideRemoteLinks"));
  click(find(panel, "helperGuideCopyAppStore"));
  EXPECT_EQ(panel.linkNotice().text().toStdString(), "已复制 iPhone App Store 链接。");
  copies = false;
  click(find(panel, "helperGuideCopyAppStore"));
  EXPECT_EQ(panel.linkNotice().text().toStdString(), "未能复制链接。请手动选择并复制官方地址。");
  EXPECT_EQ(panel.linkNotice().objectName().toStdString(), "helperGuideLinkFailure");
}

TEST(SetupGuide, ShowsThePermissionsOfTheLastPresentation) {
  rig::application();
  int accessibility = 0;
  HelperSetupGuidePanel::Actions actions;
  actions.openAccessibility = [&] { ++accessibility; };
  HelperSetupGuidePanel panel(std::move(actions));
  rig::show(panel);
  panel.showGuide(2);
  EXPECT_EQ(panel.accessibilityCard().statusLabel().text().toStdString(), "状态读取中…");
  panel.apply(HelperUIPresentation::make(samples::homeSnapshot(true)));
  EXPECT_EQ(panel.accessibilityCard().statusLabel().text().toStdString(), "已授权");
  EXPECT_EQ(panel.screenRecordingCard().statusLabel().text().toStdString(),
            "屏幕录制 · 未授权，增强视频时需要");

  // A click anywhere on the card, or on its button, opens the settings; a small wobble is a click.
  auto& card = panel.accessibilityCard();
  QTest::mousePress(&card, Qt::LeftButton, {}, QPoint(20, 20));
  QTest::mouseMove(&card, QPoint(22, 21));
  QTest::mouseRelease(&card, Qt::LeftButton, {}, QPoint(22, 21));
  click(card.actionButton());
  EXPECT_EQ(accessibility, 2);
  EXPECT_EQ(card.actionButton().objectName().toStdString(), "helperPermission.辅助功能");
  EXPECT_FALSE(card.canDrag());  // this program is no application bundle
}

TEST(PermissionCard, DragsOnlyAnApplicationBundleAndOnlyBeyondFourPoints) {
  rig::application();
  const std::vector<std::pair<QUrl, bool>> urls{
      {QUrl::fromLocalFile("/opt/Vantile.app"), true},
      {QUrl::fromLocalFile("/opt/Vantile.APP"), false},
      {QUrl::fromLocalFile("/opt/Vantile.apps"), false},
      {QUrl("https://example.com/Vantile.app"), false},
  };
  for (const auto& [url, drags] : urls)
    EXPECT_EQ(HelperPermissionCard("a", "b", "video", {}, url, [] {}).canDrag(), drags)
        << url.toString().toStdString();

  // Three across and two down is 3.6 points away: still a click, though its steps add up to 5.
  int clicks = 0;
  HelperPermissionCard card("a", "b", "video", {}, QUrl::fromLocalFile("/opt/Vantile.app"),
                            [&] { ++clicks; });
  rig::show(card, {320, 96});
  // A drag started by mistake would wait for a real pointer; end it, so that the test fails.
  QTimer::singleShot(2000, &card, [] { QDrag::cancel(); });
  QTest::mousePress(&card, Qt::LeftButton, {}, QPoint(20, 20));
  QTest::mouseMove(&card, QPoint(23, 22));
  QTest::mouseRelease(&card, Qt::LeftButton, {}, QPoint(23, 22));
  EXPECT_EQ(clicks, 1);
}

TEST(SetupGuide, NamesItsStepAndKeepsTheRemoteLinksOpenAcrossSteps) {
  rig::application();
  HelperSetupGuidePanel panel({});
  rig::show(panel);
  // The marks have no meta-object of their own, so `findChild` cannot tell them apart.
  const HelperGuideStepper* found = nullptr;
  for (auto* widget : panel.findChildren<QWidget*>())
    if (auto* each = dynamic_cast<HelperGuideStepper*>(widget)) found = each;
  ASSERT_NE(found, nullptr);
  const auto& stepper = *found;
  const auto hasLabel = [&](const char* text) {
    for (const auto* label : panel.findChildren<HelperLabel*>())
      if (label->isVisible() && label->text() == QString::fromUtf8(text)) return true;
    return false;
  };

  ASSERT_TRUE(panel.showGuide(-1));
  EXPECT_EQ(stepper.accessibleDescription().toStdString(), "1/4");
  EXPECT_TRUE(hasLabel("第 1 步，共 4 步"));
  EXPECT_FALSE(find(panel, "helperGuideBack").isEnabled());

  ASSERT_TRUE(panel.showGuide(2));
  click(find(panel, "helperGuideRemoteLinks"));
  EXPECT_TRUE(find(panel, "helperGuideTailscaleDownload").isVisible());
  click(find(panel, "helperGuideNext"));
  EXPECT_EQ(stepper.accessibleDescription().toStdString(), "4/4");
  EXPECT_TRUE(hasLabel("第 4 步，共 4 步"));
  EXPECT_EQ(find<HelperHardwareButton>(panel, "helperGuideNext").title().toStdString(),
            "完成准备指引");
  EXPECT_FALSE(find(panel, "helperGuideTailscaleDownload").isVisible());
  click(find(panel, "helperGuideBack"));
  EXPECT_TRUE(find(panel, "helperGuideTailscaleDownload").isVisible());
  EXPECT_TRUE(panel.linkNotice().text().isEmpty());
}

}  // namespace
}  // namespace zavo
