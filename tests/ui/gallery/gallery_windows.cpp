#include "gallery_windows.h"

#include <QMessageBox>
#include <QTimer>
#include <cstdio>
#include <map>

#include "home_samples.h"
#include "lan_samples.h"
#include "ui/views/confirmation.h"
#include "ui/views/home_view.h"
#include "ui/views/setup_guide_panel.h"

namespace zavo::gallery {
namespace {

std::unique_ptr<QWidget> lanWindow(const std::string& phaseName) {
  static const std::map<std::string, samples::LANPhase> phases{
      {"off", samples::LANPhase::off},
      {"absent", samples::LANPhase::absent},
      {"unavailable", samples::LANPhase::unavailable},
      {"ready", samples::LANPhase::ready},
      {"scannable", samples::LANPhase::scannable},
      {"awaitingConfirmation", samples::LANPhase::awaitingConfirmation},
      {"committed", samples::LANPhase::committed}};
  const auto phase = phases.find(phaseName);
  if (phase == phases.end()) return nullptr;
  auto view = std::make_unique<HelperLANSetupView>(HelperLANSetupView::Callbacks{});
  view->apply(samples::lanSnapshot(phase->second));
  if (phase->second == samples::LANPhase::absent) view->legacyToggle().click();
  if (phase->second == samples::LANPhase::scannable) {
    HelperLANSetupView* shown = view.get();
    QTimer::singleShot(300, shown, [shown] {
      shown->scrollArea().ensureWidgetVisible(&shown->invitationQR(), 0, 0);
    });
  }
  view->setWindowTitle("局域网增强");
  return view;
}

// Prints the name of every callback the window makes, for tests that drive it from outside.
HelperUIView::Callbacks reporting() {
  const auto say = [](const char* name) {
    return [name](auto&&...) {
      std::printf("%s\n", name);
      std::fflush(stdout);
    };
  };
  HelperUIView::Callbacks c;
  c.setLoginItem = say("setLoginItem");
  c.recheckLoginItem = say("recheckLoginItem");
  c.openLoginSettings = say("openLoginSettings");
  c.enablePairing = say("enablePairing");
  c.closePairing = say("closePairing");
  c.approve = say("approve");
  c.deny = say("deny");
  c.openAccessibility = say("openAccessibility");
  c.openScreenRecording = say("openScreenRecording");
  c.chooseFolder = say("chooseFolder");
  c.revealFolder = say("revealFolder");
  c.chooseFile = say("chooseFile");
  c.cancelOutgoing = say("cancelOutgoing");
  c.selectRecipient = say("selectRecipient");
  c.revoke = say("revoke");
  c.revokePeer = say("revokePeer");
  c.openSetupGuide = say("openSetupGuide");
  c.openLANSetup = say("openLANSetup");
  c.startScanPairing = say("startScanPairing");
  c.completeSetupGuide = say("completeSetupGuide");
  c.skipSetupGuide = say("skipSetupGuide");
  c.setupStepChanged = say("setupStepChanged");
  c.checkForUpdates = say("checkForUpdates");
  c.setAutomaticUpdates = say("setAutomaticUpdates");
  return c;
}

std::unique_ptr<HelperUIView> homeWindow(const HelperUISnapshot& snapshot) {
  auto view = std::make_unique<HelperUIView>(snapshot, reporting());
  view->applyLANStatus("局域网增强：可用 · 192.168.1.20");
  view->applyUpdate({"已是最新版本", true, true, true, "今天 09:12"});
  view->setWindowTitle("Vantile助手");
  return view;
}

}  // namespace

std::unique_ptr<QWidget> makeWindow(const std::string& name, bool several) {
  if (name.starts_with("lan-")) return lanWindow(name.substr(4));
  if (name == "home-pending") return homeWindow(samples::pendingSnapshot());
  if (name.starts_with("home-")) {
    auto view = homeWindow(samples::homeSnapshot(several));
    const std::string page = name.substr(5);
    if (page == "files")
      view->showSection(HelperHomeSection::files);
    else if (page == "settings")
      view->showSection(HelperHomeSection::settings);
    else if (page != "connection")
      return nullptr;
    return view;
  }
  if (name.starts_with("guide-")) {
    auto view = homeWindow(samples::homeSnapshot(several));
    view->showSetupGuide(std::stoi(name.substr(6)));
    return view;
  }
  if (name == "revoke-all") return HelperUIConfirmation::revokeAll();
  if (name == "revoke-peer") return HelperUIConfirmation::revokePeer(samples::severalPeers()[1]);
  return nullptr;
}

}  // namespace zavo::gallery
