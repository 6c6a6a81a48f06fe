#include "ui/controls/symbols.h"

#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QPainter>
#include <set>

#include "../gallery/home_samples.h"
#include "../gallery/lan_samples.h"
#include "../views/view_rig.h"
#include "ui/controls/symbol_tile.h"
#include "ui/model/login_item.h"
#include "ui/model/presentation.h"
#include "ui/views/home_view.h"
#include "ui/views/setup_guide_panel.h"

namespace zavo {
namespace {

// Every symbol that a window shows: on its buttons, its tiles and its chips.
void collect(QWidget& root, std::set<std::string>& names) {
  for (QWidget* widget : root.findChildren<QWidget*>()) {
    if (auto* button = dynamic_cast<HelperHardwareButton*>(widget);
        button && !button->symbol().empty())
      names.insert(button->symbol());
    if (auto* tile = dynamic_cast<HelperSymbolTile*>(widget))
      names.insert(tile->visual().symbolName);
    if (auto* chip = dynamic_cast<HelperStatusChip*>(widget)) names.insert(chip->symbolName());
  }
}

void collect(const HelperUIPresentation& p, std::set<std::string>& names) {
  for (const auto* visual :
       {&p.visual.localService, &p.visual.remoteService, &p.visual.phoneVerification,
        &p.visual.pairing, &p.visual.accessibility, &p.visual.screenRecording, &p.visual.receive,
        &p.visual.outgoing, &p.visual.loginItem})
    names.insert(visual->symbolName);
  names.insert(p.statusSummary.symbolName);
}

TEST(Symbols, EverySymbolShownHasAGlyphInTheFont) {
  rig::application();
  std::set<std::string> names;

  std::vector<HelperUISnapshot> snapshots{samples::homeSnapshot(false), samples::homeSnapshot(true),
                                          samples::pendingSnapshot()};
  auto s = samples::homeSnapshot(true);
  for (auto listener : {HelperUIListenerState::failed("x"), HelperUIListenerState::starting(),
                        HelperUIListenerState::stopped()}) {
    s.localListener = s.remoteListener = listener;
    snapshots.push_back(s);
  }
  s.revoking = true;
  s.folderError = "x";
  snapshots.push_back(s);
  s = samples::homeSnapshot(true);
  s.receiving = s.preparingFile = true;
  snapshots.push_back(s);
  s.preparingFile = false;
  s.hasOutgoingOffer = true;
  s.receiveDirectory.reset();
  s.pairedPeers.clear();
  s.pairingWindowEndsAt = s.now + std::chrono::seconds(30);
  snapshots.push_back(s);
  for (const auto& snapshot : snapshots) collect(HelperUIPresentation::make(snapshot), names);
  for (int state = 0; state < 5; ++state)
    for (int location = 0; location < 4; ++location)
      for (std::optional<std::string> error :
           {std::optional<std::string>(), std::optional<std::string>("x")})
        names.insert(loginItemPresentation(static_cast<HelperLoginItemState>(state),
                                           static_cast<HelperAppInstallLocation>(location), error)
                         .symbolName);

  HelperUIView home(samples::pendingSnapshot(), {});
  home.applyLANStatus("局域网增强：未开启");
  collect(home, names);
  for (int step = 0; step < 4; ++step) {
    home.apply(samples::homeSnapshot(true));
    home.showSetupGuide(step);
    collect(home, names);
  }
  HelperLANSetupView lan({});
  lan.apply(samples::lanSnapshot(samples::LANPhase::awaitingConfirmation));
  collect(lan, names);
  names.insert({"hand.point.up.left.fill", "rectangle.inset.filled", "checkmark.seal.fill",
                "exclamationmark.circle.fill", "hourglass"});

  const QFontMetrics metrics(symbolFont(16));
  for (const std::string& name : names) {
    const auto glyph = glyphFor(name);
    ASSERT_TRUE(glyph) << "no glyph for the symbol " << name;
    EXPECT_TRUE(metrics.inFontUcs4(*glyph)) << name;
  }
  EXPECT_GE(names.size(), 50u);
}

TEST(Symbols, AnUnknownNameDrawsNothing) {
  rig::application();
  EXPECT_FALSE(glyphFor("no.such.symbol"));
  EXPECT_FALSE(glyphFor(""));
  QImage image(32, 32, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  drawSymbol(painter, QRectF(0, 0, 32, 32), "no.such.symbol", Qt::black, 24);
  painter.end();
  QImage blank(32, 32, QImage::Format_ARGB32_Premultiplied);
  blank.fill(Qt::transparent);
  EXPECT_EQ(image, blank);
  // A known one does draw.
  QPainter again(&image);
  drawSymbol(again, QRectF(0, 0, 32, 32), "wifi", Qt::black, 24);
  again.end();
  EXPECT_NE(image, blank);
}

}  // namespace
}  // namespace zavo
