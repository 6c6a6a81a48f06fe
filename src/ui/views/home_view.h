// The content of the main window: a header, the page rail, and one of three pages (connection,
// files, settings), with the setup guide laid over all of it while it runs. It shows the
// presentations that the shell pushes, skips one equal to the last, writes only what changed, and
// reports every action through its callbacks. Main thread.
#pragma once

#include <QBoxLayout>
#include <QComboBox>
#include <QScrollArea>
#include <QWidget>
#include <map>
#include <optional>
#include <vector>

#include "ui/controls/device_card.h"
#include "ui/controls/hardware_button.h"
#include "ui/controls/surfaces.h"
#include "ui/controls/switch_button.h"
#include "ui/controls/symbol_tile.h"
#include "ui/controls/text.h"
#include "ui/model/presentation.h"
#include "ui/views/home_view_callbacks.h"
#include "ui/views/navigation_rail.h"

namespace zavo {

class HelperSetupGuidePanel;

class HelperUIView : public QWidget {
 public:
  using Callbacks = HelperUIViewCallbacks;

  static constexpr int wideWidth = 720;

  HelperUIView(const HelperUISnapshot& snapshot, Callbacks callbacks);
  ~HelperUIView() override;

  void apply(const HelperUIPresentation& presentation);
  void apply(const HelperUISnapshot& snapshot) { apply(HelperUIPresentation::make(snapshot)); }
  void applyUpdate(const HelperUpdatePresentation& update);
  void applyLANStatus(const std::string& text);

  // False while a pairing request waits or the pairing window is open.
  bool showSetupGuide(int initialStep);
  void showSettings();
  void hideSetupGuide();
  bool isSetupGuideVisible() const;
  bool isPairingConfirmationVisible() const;

  void showSection(HelperHomeSection section);
  HelperHomeSection currentSection() const { return currentSection_; }
  bool wideNavigation() const { return wideNavigation_; }
  HelperSetupGuidePanel& setupGuide() { return *setupGuide_; }
  HelperNavigationRailView& sidebar() { return *sidebar_; }
  HelperNavigationRailView& compactNav() { return *compactNav_; }
  const std::vector<HelperDeviceCardView*>& peerCards() const { return peerCards_; }
  QComboBox& recipientPopup() { return *recipientPopup_; }
  // How many times the last presentation was applied to the widgets, for tests and benchmarks.
  int appliedCount() const { return applied_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void build();
  QWidget* buildConnectionPage();
  QWidget* buildFilesPage();
  QWidget* buildSettingsPage();
  QWidget* page(HelperHomeSection section, std::initializer_list<QWidget*> cards);
  // `callback` runs only while `control` is enabled and shown.
  void connectGuarded(QAbstractButton* control, std::function<void()> Callbacks::*callback);

  void applySummary(const HelperUIStatusSummary& summary);
  HelperDeviceCardView* makePeerCard(const HelperUIPeer& peer);
  void updatePeerActions(const std::vector<HelperUIPeer>& peers, const std::set<Uuid>& revoking,
                         bool globallyRevoking);
  void updateRecipients(const std::vector<HelperUIPeer>& peers, const std::optional<Uuid>& selected,
                        bool locked);
  void updateNavigationMode(bool force);
  void applyChromeVisibility();
  void revealPendingIfNeeded();
  void setupGuideVisibilityChanged(bool visible);
  // On for launch at login, mixed while the system waits for the user's approval.
  static Qt::CheckState loginSwitchState(HelperLoginItemState state);

  Callbacks callbacks_;
  std::optional<HelperUIPresentation> lastPresentation_;
  HelperUpdatePresentation lastUpdatePresentation_;
  HelperHomeSection currentSection_ = HelperHomeSection::connection;
  bool wideNavigation_ = false;
  bool setupGuideVisible_ = false;
  bool needsPendingReveal_ = false;
  int applied_ = 0;
  std::map<HelperHomeSection, int> scrollOrigins_;
  std::vector<HelperDeviceCardView*> peerCards_;
  std::vector<Uuid> recipientIDs_;

  QWidget* headerView_ = nullptr;
  HelperNavigationRailView* sidebar_;
  HelperNavigationRailView* compactNav_;
  QWidget* compactHolder_ = nullptr;
  QBoxLayout* bodyLayout_ = nullptr;
  QScrollArea* dashboardScroll_ = nullptr;
  std::map<HelperHomeSection, QWidget*> pages_;
  HelperSetupGuidePanel* setupGuide_ = nullptr;

  HelperLabel* titleLabel_;
  HelperLabel* subtitleLabel_;
  HelperLabel* versionLabel_;
  HelperHardwareButton* openSetupGuideButton_;

  HelperLabel* summaryTitleLabel_;
  HelperLabel* summaryDetailLabel_;
  HelperSymbolTile* summarySymbol_;
  HelperInsetCard* summaryCard_ = nullptr;

  QWidget* pendingPriorityCard_ = nullptr;
  HelperLabel* pendingPriorityDetailLabel_;
  QWidget* pendingBox_ = nullptr;
  HelperLabel* pendingCodeLabel_;
  HelperLabel* pendingDeviceLabel_;
  HelperLabel* pendingRemainingLabel_;
  HelperHardwareButton* approveButton_;
  HelperHardwareButton* denyButton_;

  QWidget* connectionStatusCard_ = nullptr;
  HelperSymbolTile* localSymbol_;
  HelperLabel* localServiceLabel_;
  HelperSymbolTile* lanSymbol_;
  HelperLabel* lanServiceLabel_;
  HelperSymbolTile* remoteSymbol_;
  HelperLabel* remoteServiceLabel_;
  HelperSymbolTile* phoneVerificationSymbol_;
  HelperLabel* phoneVerificationLabel_;
  HelperHardwareButton* lanSetupButton_;
  HelperLabel* peerSummaryLabel_;
  QWidget* peerActionsStack_ = nullptr;
  HelperLabel* pairingWindowLabel_;
  HelperHardwareButton* scanPairingButton_;
  HelperHardwareButton* enablePairingButton_;
  HelperHardwareButton* closePairingButton_;
  HelperLabel* pairingHelpLabel_;
  HelperLabel* pairingNoticeLabel_;

  HelperLabel* receiveLabel_;
  HelperLabel* receiveDetailLabel_;
  HelperHardwareButton* chooseFolderButton_;
  HelperHardwareButton* revealFolderButton_;
  HelperLabel* recipientLabel_;
  QComboBox* recipientPopup_;
  HelperLabel* recipientLockLabel_;
  HelperLabel* outgoingLabel_;
  HelperHardwareButton* chooseFileButton_;
  HelperHardwareButton* cancelOutgoingButton_;

  HelperLabel* updateVersionLabel_;
  HelperLabel* updateStatusLabel_;
  HelperHardwareButton* updateCheckButton_;
  HelperSwitch* updateAutoSwitch_;
  HelperLabel* updateLastCheckedLabel_;
  HelperSymbolTile* inputSymbol_;
  HelperLabel* accessibilityLabel_;
  HelperHardwareButton* accessibilityButton_;
  HelperSymbolTile* videoSymbol_;
  HelperLabel* screenRecordingLabel_;
  HelperHardwareButton* screenRecordingButton_;
  HelperSymbolTile* loginSymbol_;
  HelperSwitch* loginSwitch_;
  HelperLabel* loginDetail_;
  HelperHardwareButton* loginRecheck_;
  HelperHardwareButton* loginSettings_;
  HelperHardwareButton* revokeButton_;
};

}  // namespace zavo
