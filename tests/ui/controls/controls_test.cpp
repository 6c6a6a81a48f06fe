#include <gtest/gtest.h>

#include <QAccessible>
#include <QPushButton>

#include "../gallery/home_samples.h"
#include "../views/view_rig.h"
#include "ui/controls/device_card.h"
#include "ui/controls/hardware_button.h"
#include "ui/controls/layouts.h"
#include "ui/controls/palette.h"
#include "ui/controls/switch_button.h"
#include "ui/controls/symbol_tile.h"
#include "ui/controls/text.h"
#include "ui/views/confirmation.h"

namespace zavo {
namespace {

using Kind = HelperHardwareButton::Kind;

TEST(HardwareButton, MeasuresByKindAndTakesNoMnemonic) {
  rig::application();
  EXPECT_EQ(HelperHardwareButton("取消", Kind::secondary).sizeHint(), QSize(74, 30));
  EXPECT_GE(HelperHardwareButton("好", Kind::primary).sizeHint().width(), 108);
  EXPECT_EQ(HelperHardwareButton("好", Kind::secondary, true).sizeHint(), QSize(108, 28));

  HelperHardwareButton button("<img src=x>&a%@.txt", Kind::secondary);
  EXPECT_EQ(button.title().toStdString(), "<img src=x>&a%@.txt");
  EXPECT_EQ(button.accessibleName().toStdString(), "<img src=x>&a%@.txt");
  EXPECT_TRUE(button.shortcut().isEmpty());
  EXPECT_EQ(button.toolTip().toStdString(), "<qt>&lt;img src=x&gt;&amp;a%@.txt</qt>");
}

// A screen reader hears a widget's tool tip as its description when it has no other.
TEST(LiteralToolTip, IsHeardAsPlainTextAndLeavesADescriptionOfItsOwnAlone) {
  rig::application();
  for (QString text : {"返回仪表板", "<img src=x>&a%@.txt", "a < b & c"}) {
    QWidget widget;
    setLiteralToolTip(widget, text);
    const auto* heard = QAccessible::queryAccessibleInterface(&widget);
    EXPECT_EQ(heard->text(QAccessible::Description), text) << text.toStdString();
  }
  QWidget described;
  described.setAccessibleDescription("当前页面");
  setLiteralToolTip(described, "<b>文件</b>");
  EXPECT_EQ(described.accessibleDescription().toStdString(), "当前页面");
  QWidget changed;
  setLiteralToolTip(changed, "<b>旧</b>");
  setLiteralToolTip(changed, "<b>新</b>");
  EXPECT_EQ(changed.accessibleDescription().toStdString(), "<b>新</b>");
}

TEST(HardwareButton, DimsWhenDisabledAndRepaintsOnlyForAChange) {
  rig::application();
  HelperHardwareButton button("检查更新", Kind::secondary);
  button.setFocusPolicy(Qt::NoFocus);  // Disabling would take the focus ring away too.
  rig::show(button, {120, 30});
  QTest::qWait(50);
  const QImage enabled = button.grab().toImage().convertToFormat(QImage::Format_RGB32);
  const auto look = [&] { return button.grab().toImage().convertToFormat(QImage::Format_RGB32); };
  button.setEnabled(false);
  EXPECT_NE(look(), enabled);
  button.setEnabled(true);
  EXPECT_EQ(look(), enabled);

  button.setKind(Kind::primary);
  EXPECT_NE(look(), enabled);
}

TEST(SymbolTile, RepaintsOnlyWhenItsLookChanges) {
  rig::application();
  HelperSymbolTile tile("iphone", HelperUIStatusTone::neutral, 24, 7);
  rig::show(tile, {24, 24});
  QTest::qWait(50);
  const int painted = tile.paintCount();
  tile.apply({HelperUIStatusTone::neutral, "iphone"});
  QTest::qWait(50);
  EXPECT_EQ(tile.paintCount(), painted);
  tile.apply({HelperUIStatusTone::ready, "iphone"});
  QTest::qWait(50);
  EXPECT_GT(tile.paintCount(), painted);
  EXPECT_EQ(tile.size(), QSize(24, 24));
}

TEST(ButtonFlow, WrapsButtonsIntoRows) {
  rig::application();
  std::vector<HelperHardwareButton*> buttons{
      new HelperHardwareButton("很长很长很长的按钮标题一", Kind::secondary),
      new HelperHardwareButton("很长很长很长的按钮标题二", Kind::secondary),
      new HelperHardwareButton("短", Kind::secondary)};
  HelperButtonFlowView flow({buttons[0], buttons[1], buttons[2]}, 8);
  const int wide = buttons[0]->sizeHint().width() + buttons[1]->sizeHint().width() + 74 + 16;
  EXPECT_EQ(flow.heightForWidth(wide), 30);
  EXPECT_EQ(flow.heightForWidth(buttons[0]->sizeHint().width() + 10), 30 * 3 + 8 * 2);
  buttons[1]->hide();
  buttons[2]->hide();
  EXPECT_EQ(flow.heightForWidth(60), 30);
  buttons[0]->hide();
  EXPECT_EQ(flow.heightForWidth(wide), 0);
}

TEST(AdaptivePair, StandsSideBySideFrom680) {
  rig::application();
  auto* first = new QWidget;
  auto* second = new QWidget;
  HelperAdaptivePairView pair(first, second, 14);
  rig::show(pair, {679, 200});
  EXPECT_FALSE(pair.isHorizontal());
  pair.resize(680, 200);
  QApplication::processEvents();
  EXPECT_TRUE(pair.isHorizontal());
  second->hide();
  QApplication::processEvents();
  EXPECT_FALSE(pair.isHorizontal());
}

TEST(DeviceCard, ShowsRevocationAndDisablesItsButton) {
  rig::application();
  HelperDeviceCardView card(samples::severalPeers()[0]);
  EXPECT_EQ(card.revokeButton().objectName().toStdString(), "3F2504E0-4F89-11D3-9A0C-0305E82C3301");
  EXPECT_EQ(card.chip().text().toStdString(), "已配对");
  card.apply(false, true);
  EXPECT_FALSE(card.revokeButton().isEnabled());
  EXPECT_EQ(card.chip().text().toStdString(), "正在解除…");
  EXPECT_EQ(card.chip().symbolName(), "checkmark.shield.fill");
  card.apply(true, false);
  EXPECT_EQ(card.chip().symbolName(), "hourglass");
  EXPECT_EQ(card.chip().tone(), HelperUIStatusTone::progress);
}

TEST(Switch, IsClickedAlikeByThePointerAndByAScreenReaderAndShowsOnlyWhatItIsTold) {
  rig::application();
  HelperSwitch control(QStringLiteral("开机自启动"));
  control.setState(Qt::PartiallyChecked);
  std::vector<bool> clicks;
  QObject::connect(&control, &QAbstractButton::clicked,
                   [&](bool checked) { clicks.push_back(checked); });

  // A click moves the switch on; the owner sets what it shows next.
  control.click();
  EXPECT_EQ(clicks, std::vector{true});
  EXPECT_EQ(control.state(), Qt::Checked);
  control.setState(Qt::PartiallyChecked);

  // The accessibility bus toggles it without a click.
  control.toggle();
  EXPECT_EQ(clicks, (std::vector{true, false}));
  EXPECT_EQ(control.state(), Qt::PartiallyChecked);
  EXPECT_FALSE(control.isChecked());
}

TEST(Palette, FollowsTheApplicationsPalette) {
  rig::application();
  appearance::use(true);
  EXPECT_TRUE(darkAppearance());
  EXPECT_EQ(colour(HelperColour::ink), QColor::fromRgbF(0.93f, 0.95f, 0.97f));
  appearance::use(false);
  EXPECT_FALSE(darkAppearance());
  EXPECT_EQ(colour(HelperColour::ink), QColor::fromRgbF(0.10f, 0.11f, 0.12f));
  EXPECT_NEAR(colour(HelperColour::divider).alphaF(), 0.10, 0.002);
}

TEST(Confirmation, PutsCancelFirstAndNamesThePeerLiterally) {
  rig::application();
  const auto peer = samples::severalPeers()[1];
  std::unique_ptr<QMessageBox> alerts[] = {HelperUIConfirmation::revokeAll(),
                                           HelperUIConfirmation::revokePeer(peer)};
  for (auto& alert : alerts) {
    const auto buttons = alert->buttons();
    ASSERT_EQ(buttons.size(), 2);
    EXPECT_EQ(alert->defaultButton()->text().toStdString(), "取消");
    EXPECT_EQ(alert->escapeButton(), alert->defaultButton());
    EXPECT_EQ(alert->textFormat(), Qt::PlainText);
    alert->show();
    QApplication::processEvents();
    rig::click(*alert->defaultButton());
    EXPECT_FALSE(HelperUIConfirmation::confirmed(*alert));
  }
  auto alert = HelperUIConfirmation::revokePeer(peer);
  EXPECT_EQ(alert->text().toStdString(), "解除与 <img src=x>&a%@.txt · 0A7D91C2 的配对？");
  EXPECT_NE(alert->informativeText().toStdString().find("0A7D91C2-1B3E-4F5A-8C6D-7E8F9A0B1C2D"),
            std::string::npos);
  alert->show();
  QApplication::processEvents();
  rig::click(*alert->findChild<QPushButton*>("helperConfirmDestructive"));
  EXPECT_TRUE(HelperUIConfirmation::confirmed(*alert));
}

}  // namespace
}  // namespace zavo
