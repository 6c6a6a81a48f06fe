#include <gtest/gtest.h>

#include <QAccessible>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGlyphRun>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyleOptionButton>
#include <QTextLayout>
#include <cmath>

#include "../gallery/home_samples.h"
#include "../views/view_rig.h"
#include "ui/controls/device_card.h"
#include "ui/controls/hardware_button.h"
#include "ui/controls/layouts.h"
#include "ui/controls/palette.h"
#include "ui/controls/surfaces.h"
#include "ui/controls/switch_button.h"
#include "ui/controls/symbol_tile.h"
#include "ui/controls/system_controls.h"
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

double luminance(QColor c) {
  const auto linear = [](double v) {
    return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * linear(c.redF()) + 0.7152 * linear(c.greenF()) + 0.0722 * linear(c.blueF());
}

double contrast(QColor a, QColor b) {
  const double one = luminance(a), other = luminance(b);
  return (std::max(one, other) + 0.05) / (std::min(one, other) + 0.05);
}

// Every control's outline stands out by 3:1 from the card it sits on, the toolkit's own too, in
// light, in the gallery's dark and in a desktop's own dark palette.
TEST(SystemControls, OutlinesStandOutFromTheirCardInLightAndDark) {
  rig::application();
  const QPalette palettes[] = {appearance::palette(false), appearance::palette(true),
                               appearance::desktopDarkPalette()};
  for (const QPalette& palette : palettes) {
    QApplication::setPalette(palette);
    HelperInsetCard card;
    auto* layout = new QVBoxLayout(&card);
    layout->setContentsMargins(30, 30, 30, 30);
    auto* box = new QCheckBox("开启局域网增强");
    auto* popup = new QComboBox;
    popup->addItem("Wi-Fi · wlan0");
    auto* field = new QLineEdit;
    auto* button = new HelperHardwareButton("刷新网络", Kind::secondary);
    auto* toggle = new HelperSwitch("开机自启动");
    auto* plain = new QPushButton("取消");
    for (QWidget* control :
         std::initializer_list<QWidget*>{box, popup, field, button, toggle, plain})
      layout->addWidget(control, 0, Qt::AlignLeft);
    rig::show(card, {360, 360});
    const QImage image = card.grab().toImage();
    const auto edge = [&](QWidget* control) {
      QRect outline = control->geometry();
      if (control == box) {
        QStyleOptionButton option;
        option.initFrom(box);
        outline = box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box);
        outline.translate(box->pos());
      }
      const int y = outline.center().y();
      // The darkest or lightest pixel of the left edge, against the card beside it.
      const QColor beside = image.pixelColor(outline.left() - 3, y);
      double best = 0;
      for (int x = outline.left(); x < outline.left() + 3; ++x)
        best = std::max(best, contrast(image.pixelColor(x, y), beside));
      return best;
    };
    for (QWidget* control :
         std::initializer_list<QWidget*>{box, popup, field, button, toggle, plain})
      EXPECT_GE(edge(control), 3.0) << control->metaObject()->className() << " on "
                                    << palette.color(QPalette::Window).name().toStdString();
  }
  appearance::use(false);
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

// An alert is set in the windows' type scale, its column holds a device ID on one line, and it
// has one size, so no maximise button.
TEST(Confirmation, AlertsShareTheTypeScaleAndHoldADeviceIDOnALine) {
  rig::application();
  const auto alert = HelperUIConfirmation::revokePeer(samples::severalPeers()[1]);
  alert->show();
  QApplication::processEvents();
  const auto* message = alert->findChild<QLabel*>("qt_msgbox_label");
  const auto* detail = alert->findChild<QLabel*>("qt_msgbox_informativelabel");
  ASSERT_TRUE(message && detail);
  EXPECT_GT(message->font().pointSizeF(), helperBodyPointSize);
  EXPECT_EQ(detail->font().pointSizeF(), helperBodyPointSize);
  for (QAbstractButton* button : alert->buttons())
    EXPECT_EQ(button->font().pointSizeF(), helperBodyPointSize);
  // The lines the label breaks its text into at its width.
  const QString id = "0A7D91C2-1B3E-4F5A-8C6D-7E8F9A0B1C2D";
  QTextLayout lines(detail->text(), detail->font());
  QTextOption wrapping;
  wrapping.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  lines.setTextOption(wrapping);
  lines.beginLayout();
  for (QTextLine line = lines.createLine(); line.isValid(); line = lines.createLine())
    line.setLineWidth(detail->contentsRect().width());
  lines.endLayout();
  const int start = static_cast<int>(detail->text().indexOf(id));
  ASSERT_GE(start, 0);
  EXPECT_EQ(lines.lineForTextPosition(start).lineNumber(),
            lines.lineForTextPosition(start + static_cast<int>(id.size()) - 1).lineNumber());
  // Without the customising flag the window manager is told to give every button.
  EXPECT_TRUE(alert->windowFlags() & Qt::CustomizeWindowHint);
  EXPECT_FALSE(alert->windowFlags() & Qt::WindowMaximizeButtonHint);
}

// The toolkit's own controls take the body size, its texts are Chinese, and Han text takes its
// Simplified Chinese forms whatever the locale.
TEST(SystemControls, SpeakChineseInTheBodySizeWithSimplifiedForms) {
  rig::application();
  QCheckBox box("开启局域网增强");
  QComboBox popup;
  for (QWidget* control : std::initializer_list<QWidget*>{&box, &popup})
    EXPECT_EQ(control->font().pointSizeF(), helperBodyPointSize);
  QDialogButtonBox buttons(QDialogButtonBox::Cancel | QDialogButtonBox::Open);
  EXPECT_EQ(buttons.button(QDialogButtonBox::Cancel)->text().toStdString(), "取消");

  for (const QFont& font :
       {QApplication::font(), HelperLabel("当前网络：", 12, QFont::Normal).font()}) {
    QTextLayout layout("当前网络：", font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    const auto runs = layout.glyphRuns();
    ASSERT_FALSE(runs.isEmpty());
    for (const QGlyphRun& run : runs)
      EXPECT_EQ(run.rawFont().familyName().toStdString(), "Noto Sans CJK SC");
  }
}

}  // namespace
}  // namespace zavo
