#include "ui/views/home_view.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QComboBox>
#include <QPointer>
#include <QScrollBar>

#include "../gallery/home_samples.h"
#include "ui/views/setup_guide_panel.h"
#include "view_rig.h"

namespace zavo {
namespace {

using rig::click;
using rig::find;

struct HomeTest : testing::Test {
  HomeTest() { rig::application(); }

  HelperUIView::Callbacks callbacks() {
    HelperUIView::Callbacks c;
    c.setLoginItem = [this](bool on) {
      calls.names.push_back(on ? "setLoginItem(true)" : "setLoginItem(false)");
    };
    c.recheckLoginItem = calls.record("recheckLoginItem");
    c.openLoginSettings = calls.record("openLoginSettings");
    c.enablePairing = calls.record("enablePairing");
    c.closePairing = calls.record("closePairing");
    c.approve = calls.record("approve");
    c.deny = calls.record("deny");
    c.openAccessibility = calls.record("openAccessibility");
    c.openScreenRecording = calls.record("openScreenRecording");
    c.chooseFolder = calls.record("chooseFolder");
    c.revealFolder = calls.record("revealFolder");
    c.chooseFile = calls.record("chooseFile");
    c.cancelOutgoing = calls.record("cancelOutgoing");
    c.selectRecipient = [this](Uuid id) {
      calls.names.push_back("selectRecipient " + id.text(LetterCase::upper));
    };
    c.revoke = calls.record("revoke");
    c.revokePeer = [this](Uuid id) {
      calls.names.push_back("revokePeer " + id.text(LetterCase::upper));
    };
    c.openSetupGuide = calls.record("openSetupGuide");
    c.openLANSetup = calls.record("openLANSetup");
    c.startScanPairing = calls.record("startScanPairing");
    c.completeSetupGuide = [this](int step) {
      calls.names.push_back("complete " + std::to_string(step));
    };
    c.skipSetupGuide = [this](int step) { calls.names.push_back("skip " + std::to_string(step)); };
    c.setupStepChanged = [this](int step) {
      calls.names.push_back("step " + std::to_string(step));
    };
    c.checkForUpdates = calls.record("checkForUpdates");
    c.setAutomaticUpdates = [this](bool on) {
      calls.names.push_back(on ? "setAutomaticUpdates(true)" : "setAutomaticUpdates(false)");
    };
    return c;
  }

  // Presses the control on its page and returns the callbacks it made.
  std::vector<std::string> press(HelperUIView& view, HelperHomeSection section,
                                 const char* identifier) {
    view.showSection(section);
    calls.names.clear();
    click(find(view, identifier));
    return calls.names;
  }

  rig::Calls calls;
};

TEST_F(HomeTest, EachControlCallsItsOwnCallback) {
  auto snapshot = samples::homeSnapshot(true);
  snapshot.hasOutgoingOffer = true;
  snapshot.outgoingRecipient = snapshot.pairedPeers[0];
  HelperUIView view(snapshot, callbacks());
  view.applyUpdate({"已是最新版本", true, false, true, std::nullopt});
  rig::show(view);

  using S = HelperHomeSection;
  const struct {
    S section;
    const char* identifier;
    std::vector<std::string> expected;
  } cases[] = {
      {S::connection, "helperOpenSetupGuide", {"openSetupGuide"}},
      {S::connection, "helperOpenLANSetup", {"openLANSetup"}},
      {S::connection, "helperStartScanPairing", {"startScanPairing"}},
      {S::connection, "helperEnablePairing", {"enablePairing"}},
      {S::connection,
       "3F2504E0-4F89-11D3-9A0C-0305E82C3301",
       {"revokePeer 3F2504E0-4F89-11D3-9A0C-0305E82C3301"}},
      {S::files, "helperChooseFolder", {"chooseFolder"}},
      {S::files, "helperRevealFolder", {"revealFolder"}},
      {S::files, "helperCancelOutgoing", {"cancelOutgoing"}},
      {S::settings, "helperCheckForUpdates", {"checkForUpdates"}},
      {S::settings, "helperAutomaticUpdates", {"setAutomaticUpdates(true)"}},
      {S::settings, "helperOpenAccessibility", {"openAccessibility"}},
      {S::settings, "helperOpenScreenRecording", {"openScreenRecording"}},
      {S::settings, "helperLaunchAtLogin", {"setLoginItem(false)"}},
      {S::settings, "helperRevokeAll", {"revoke"}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(press(view, c.section, c.identifier), c.expected) << c.identifier;
}

TEST_F(HomeTest, DisabledAndHiddenControlsCallNothing) {
  auto snapshot = samples::homeSnapshot(true);
  snapshot.revoking = true;
  HelperUIView view(snapshot, callbacks());
  rig::show(view);

  using S = HelperHomeSection;
  const std::pair<S, const char*> refused[] = {
      {S::connection, "helperStartScanPairing"},
      {S::connection, "helperEnablePairing"},
      {S::connection, "helperClosePairing"},
      {S::connection, "helperApprovePairing"},
      {S::connection, "3F2504E0-4F89-11D3-9A0C-0305E82C3301"},
      {S::files, "helperChooseFolder"},
      {S::files, "helperRevealFolder"},
      {S::files, "helperChooseFile"},
      {S::files, "helperCancelOutgoing"},
      {S::settings, "helperRevokeAll"},
      {S::settings, "helperCheckForUpdates"},
      {S::settings, "helperAutomaticUpdates"},
      {S::settings, "helperRecheckLoginItem"},
  };
  for (const auto& [section, identifier] : refused)
    EXPECT_TRUE(press(view, section, identifier).empty()) << identifier;
  // A control on a page that is not shown cannot be pressed either.
  view.showSection(S::settings);
  calls.names.clear();
  click(find(view, "helperOpenLANSetup"));
  EXPECT_TRUE(calls.names.empty());
}

TEST_F(HomeTest, ApprovesAndDeniesAPendingRequestAndRevealsItOnce) {
  HelperUIView view(samples::homeSnapshot(true), callbacks());
  rig::show(view, {520, 480});
  view.showSection(HelperHomeSection::settings);
  view.apply(samples::pendingSnapshot());
  EXPECT_EQ(view.currentSection(), HelperHomeSection::connection);
  EXPECT_TRUE(view.isPairingConfirmationVisible());

  EXPECT_EQ(press(view, HelperHomeSection::connection, "helperApprovePairing"),
            std::vector<std::string>{"approve"});
  EXPECT_EQ(press(view, HelperHomeSection::connection, "helperDenyPairing"),
            std::vector<std::string>{"deny"});
  EXPECT_EQ(press(view, HelperHomeSection::connection, "helperClosePairing"),
            std::vector<std::string>{"closePairing"});

  // The countdown moves, the request stays the same: no second switch of page.
  view.showSection(HelperHomeSection::files);
  auto later = samples::pendingSnapshot();
  later.now += std::chrono::seconds(1);
  view.apply(later);
  EXPECT_EQ(view.currentSection(), HelperHomeSection::files);
  EXPECT_FALSE(view.isPairingConfirmationVisible());
}

TEST_F(HomeTest, SkipsAnEqualPresentationAndPaintsNothingForIt) {
  HelperUIView view(samples::homeSnapshot(true), callbacks());
  rig::show(view);
  const int applied = view.appliedCount();
  int paints = 0;
  struct Counter : QObject {
    int* count;
    bool eventFilter(QObject*, QEvent* event) override {
      if (event->type() == QEvent::Paint) ++*count;
      return false;
    }
  } counter;
  counter.count = &paints;
  QTest::qWait(200);
  QApplication::instance()->installEventFilter(&counter);
  view.apply(samples::homeSnapshot(true));
  QTest::qWait(100);
  QApplication::instance()->removeEventFilter(&counter);
  EXPECT_EQ(view.appliedCount(), applied);
  EXPECT_EQ(paints, 0);
}

// Another device's pairing and revocation leave the cards of the devices that stay as they are:
// a screen reader's press that is on its way still reaches its button.
TEST_F(HomeTest, KeepsTheCardOfADeviceThatStaysWhenTheListChanges) {
  auto snapshot = samples::homeSnapshot(true);
  const HelperUIPeer first = snapshot.pairedPeers[0], second = snapshot.pairedPeers[1];
  snapshot.pairedPeers = {first, second};
  HelperUIView view(snapshot, callbacks());
  rig::show(view);
  view.showSection(HelperHomeSection::connection);
  const auto buttonOf = [&](const HelperUIPeer& peer) {
    return QPointer(&find(view, peer.id.text(LetterCase::upper).c_str()));
  };
  const auto firstButton = buttonOf(first), secondButton = buttonOf(second);
  const auto shownOrder = [&] {
    std::vector<std::string> order;
    const QLayout& stack = *view.peerCards().front()->parentWidget()->layout();
    for (int at = 0; at < stack.count(); ++at)
      order.push_back(static_cast<HelperDeviceCardView*>(stack.itemAt(at)->widget())->peer().label);
    return order;
  };

  // One that sorts between them comes, and the second goes.
  const HelperUIPeer added{*Uuid::parse("1B000000-0000-4000-8000-000000000001"), "新的 iPhone"};
  snapshot.pairedPeers = {first, second, added};
  view.apply(snapshot);
  EXPECT_EQ(shownOrder(), (std::vector{second.label, added.label, first.label}));
  snapshot.pairedPeers = {first, added};
  view.apply(snapshot);
  EXPECT_EQ(shownOrder(), (std::vector{added.label, first.label}));

  ASSERT_TRUE(firstButton);
  EXPECT_FALSE(secondButton);
  calls.names.clear();
  click(*firstButton);
  EXPECT_EQ(calls.names, std::vector{"revokePeer " + first.id.text(LetterCase::upper)});
}

// A change of the login item that fails leaves the shell's state, and so the presentation, as it
// was. The switch must still show the real state, however often the user tries.
TEST_F(HomeTest, TheLoginSwitchEndsOnTheRealStateWhenAChangeFails) {
  auto snapshot = samples::homeSnapshot(false);
  HelperUIView* shown = nullptr;
  auto c = callbacks();
  c.setLoginItem = [&](bool wanted) {
    calls.names.push_back(wanted ? "setLoginItem(true)" : "setLoginItem(false)");
    snapshot.loginItemError = "无法更改登录项：操作失败";
    shown->apply(snapshot);
  };
  HelperUIView view(snapshot, c);
  shown = &view;
  rig::show(view);
  view.showSection(HelperHomeSection::settings);
  auto& toggle = find<HelperSwitch>(view, "helperLaunchAtLogin");
  for (int attempt = 0; attempt < 2; ++attempt) {
    click(toggle);
    EXPECT_EQ(toggle.state(), Qt::Unchecked) << attempt;
    EXPECT_FALSE(toggle.isChecked()) << attempt;
  }
  EXPECT_EQ(calls.names, (std::vector<std::string>{"setLoginItem(true)", "setLoginItem(true)"}));
}

TEST_F(HomeTest, ShowsWhatAPeerChoseLiterally) {
  const std::string chosen = "<img src=x>&a%@.txt";
  HelperUIView view(samples::homeSnapshot(true), callbacks());
  rig::show(view);
  int literal = 0;
  for (QLabel* label : view.findChildren<QLabel*>())
    if (label->text().contains(qt(chosen))) {
      EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->text().toStdString();
      EXPECT_TRUE(label->toolTip().isEmpty() ||
                  label->toolTip().contains("&lt;img src=x&gt;&amp;a%@.txt"))
          << label->toolTip().toStdString();
      ++literal;
    }
  EXPECT_GE(literal, 2);  // the device card and the last received file
  auto& popup = view.recipientPopup();
  bool listed = false;
  for (int i = 0; i < popup.count(); ++i) listed |= popup.itemText(i).startsWith(qt(chosen));
  EXPECT_TRUE(listed);

  // The recipient list is sorted by short identifier; the chosen name belongs to 0A7D91C2.
  calls.names.clear();
  view.showSection(HelperHomeSection::files);
  popup.activated(0);
  EXPECT_EQ(calls.names,
            std::vector<std::string>{"selectRecipient 0A7D91C2-1B3E-4F5A-8C6D-7E8F9A0B1C2D"});
}

TEST_F(HomeTest, SwitchesRailsAtTheWideWidthAndKeepsThemInStep) {
  HelperUIView view(samples::homeSnapshot(false), callbacks());
  rig::show(view, {719, 600});
  EXPECT_FALSE(view.wideNavigation());
  click(find(view, "helperNav.files"));
  EXPECT_EQ(view.currentSection(), HelperHomeSection::files);
  view.resize(720, 600);
  QApplication::processEvents();
  EXPECT_TRUE(view.wideNavigation());
  EXPECT_EQ(view.sidebar().selected(), HelperHomeSection::files);
  EXPECT_EQ(view.compactNav().selected(), HelperHomeSection::files);
  EXPECT_FALSE(view.compactNav().isVisible());
  EXPECT_TRUE(view.sidebar().isVisible());
}

TEST_F(HomeTest, TheGuideGivesWayToPairingAndReportsItsSteps) {
  HelperUIView view(samples::homeSnapshot(false), callbacks());
  rig::show(view);
  EXPECT_TRUE(view.showSetupGuide(7));
  EXPECT_TRUE(view.isSetupGuideVisible());
  EXPECT_EQ(view.setupGuide().currentStep(), 3);
  calls.names.clear();
  click(find(view.setupGuide(), "helperGuideBack"));
  click(find(view.setupGuide(), "helperGuideNext"));
  click(find(view.setupGuide(), "helperGuideNext"));
  EXPECT_EQ(calls.names, (std::vector<std::string>{"step 2", "step 3", "complete 3"}));
  EXPECT_FALSE(view.isSetupGuideVisible());

  view.showSetupGuide(1);
  calls.names.clear();
  click(find(view.setupGuide(), "helperGuideSkip"));
  EXPECT_EQ(calls.names, std::vector<std::string>{"skip 1"});

  view.apply(samples::pendingSnapshot());
  EXPECT_FALSE(view.showSetupGuide(0));
  EXPECT_FALSE(view.isSetupGuideVisible());
}

// Every page and every step of the guide scrolls as far as its content and no further, at the
// largest and the smallest window size.
TEST_F(HomeTest, ScrollsAsFarAsItsContentAndNoFurther) {
  using Section = HelperHomeSection;
  for (QSize size : {QSize(840, 760), QSize(520, 480)}) {
    HelperUIView view(samples::homeSnapshot(true), callbacks());
    rig::show(view, size);
    const auto check = [&](const std::string& where) {
      for (QScrollArea* area : view.findChildren<QScrollArea*>()) {
        if (!area->isVisible()) continue;
        EXPECT_EQ(rig::scrollsPastTheContent(*area), 0) << size.width() << " " << where;
        EXPECT_TRUE(rig::scrollBarIsShownOnlyWhenNeeded(*area)) << size.width() << " " << where;
      }
    };
    for (Section section : {Section::connection, Section::files, Section::settings}) {
      view.showSection(section);
      check("page " + std::to_string(static_cast<int>(section)));
    }
    for (int step = 0; step < 4; ++step) {
      view.showSetupGuide(step);
      check("step " + std::to_string(step));
    }
  }
}

// The pairing window's countdown wraps as a whole.
TEST_F(HomeTest, KeepsThePairingWindowsCountdownOnOneLine) {
  auto snapshot = samples::homeSnapshot(true);
  snapshot.pairingWindowEndsAt = samples::sampleNow() + std::chrono::seconds(120);
  HelperUIView view(snapshot, callbacks());
  const QLabel* countdown = nullptr;
  for (const QLabel* label : view.findChildren<QLabel*>())
    if (label->text().contains("允许新设备配对")) countdown = label;
  ASSERT_TRUE(countdown);
  EXPECT_EQ(rig::breaksItsLastPart(*countdown), std::nullopt);
}

// A request scrolled into sight in a low window, once denied, leaves no card cut in half.
TEST_F(HomeTest, LeavesNoCardCutOnceARequestIsAnswered) {
  HelperUIView view(samples::homeSnapshot(true), callbacks());
  rig::show(view, {520, 480});
  QScrollArea* area = nullptr;
  for (QScrollArea* each : view.findChildren<QScrollArea*>())
    if (each->isVisible()) area = each;
  ASSERT_TRUE(area);
  area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());
  view.apply(samples::pendingSnapshot());
  QTest::qWait(50);
  click(find(view, "helperDenyPairing"));
  view.apply(samples::homeSnapshot(true));
  QTest::qWait(50);
  EXPECT_FALSE(rig::cutsACardAtTheTop(*area));
}

TEST_F(HomeTest, EveryControlHasANameAndTakesTheKeyboard) {
  HelperUIView view(samples::homeSnapshot(true), callbacks());
  rig::show(view);
  for (auto* button : view.findChildren<QAbstractButton*>()) {
    EXPECT_FALSE(button->accessibleName().isEmpty()) << button->objectName().toStdString();
    EXPECT_TRUE(button->focusPolicy() & Qt::TabFocus) << button->objectName().toStdString();
  }
  // A pop-up is heard by its current item on this platform, and by its label only through a
  // label relation.
  for (auto* box : view.findChildren<QComboBox*>()) {
    const auto labels = QAccessible::queryAccessibleInterface(box)->relations(QAccessible::Label);
    ASSERT_EQ(labels.size(), 1) << box->objectName().toStdString();
    EXPECT_EQ(labels.front().first->text(QAccessible::Name), box->accessibleName());
  }

  // Every stop of the Tab order is a named control: no scroll area takes the focus unnamed.
  view.activateWindow();
  find<HelperHardwareButton>(view, "helperOpenSetupGuide").setFocus(Qt::TabFocusReason);
  for (int stop = 0; stop < 30; ++stop) {
    QWidget* focused = QApplication::focusWidget();
    ASSERT_TRUE(focused);
    EXPECT_FALSE(QAccessible::queryAccessibleInterface(focused)->text(QAccessible::Name).isEmpty())
        << focused->metaObject()->className() << " " << focused->objectName().toStdString();
    QTest::keyClick(focused, Qt::Key_Tab);
  }

  // Space presses the focused button, and the focus is drawn.
  auto& guide = find<HelperHardwareButton>(view, "helperOpenSetupGuide");
  guide.setFocus(Qt::TabFocusReason);
  QApplication::processEvents();
  EXPECT_TRUE(guide.hasFocus());
  calls.names.clear();
  QTest::keyClick(&guide, Qt::Key_Space);
  EXPECT_EQ(calls.names, std::vector<std::string>{"openSetupGuide"});
  const QImage focused = guide.grab().toImage();
  guide.clearFocus();
  QApplication::processEvents();
  EXPECT_NE(focused, guide.grab().toImage());
}

}  // namespace
}  // namespace zavo
