#include "ui/views/home_view.h"

#include <QHBoxLayout>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include "ui/controls/branding.h"
#include "ui/controls/layouts.h"
#include "ui/model/texts.h"
#include "ui/views/setup_guide_panel.h"
#include "ui/views/view_kit.h"

namespace zavo {
namespace {

using Kind = HelperHardwareButton::Kind;
using Tone = HelperUIStatusTone;

HelperLabel* label(std::string_view text, double size, QFont::Weight weight = QFont::Normal,
                   HelperColour colour = HelperColour::ink) {
  return new HelperLabel(text.empty() ? QString() : localized(text), size, weight, colour);
}

HelperLabel* secondary(std::string_view text, double size) {
  return label(text, size, QFont::Normal, HelperColour::inkSecondary);
}

HelperSymbolTile* tile(std::string symbol, Tone tone, double side, double radius) {
  return new HelperSymbolTile(std::move(symbol), tone, side, radius);
}

QWidget* row(int spacing, std::initializer_list<QWidget*> items, QWidget* stretchAfter = nullptr) {
  auto* layout = new QHBoxLayout;
  layout->setSpacing(spacing);
  for (QWidget* item : items) {
    layout->addWidget(item, 0, Qt::AlignVCenter);
    if (item == stretchAfter) layout->addStretch(1);
  }
  return wrap(layout);
}

// A tile beside a label that takes the free width.
QWidget* statusRow(HelperSymbolTile* symbol, HelperLabel* text) {
  auto* layout = new QHBoxLayout;
  layout->setSpacing(9);
  layout->addWidget(symbol, 0, Qt::AlignVCenter);
  layout->addWidget(text, 1);
  return wrap(layout);
}

QWidget* group(const char* identifier, std::string_view name,
               std::initializer_list<QWidget*> rows) {
  QWidget* holder = wrap(column(6, rows));
  holder->setObjectName(identifier);
  holder->setAccessibleName(localized(name));
  return holder;
}

}  // namespace

HelperUIView::HelperUIView(const HelperUISnapshot& snapshot, Callbacks callbacks)
    : callbacks_(std::move(callbacks)),
      lastUpdatePresentation_{helperLocalized("尚未检查更新"), false, false, false, std::nullopt},
      sidebar_(new HelperNavigationRailView(false)),
      compactNav_(new HelperNavigationRailView(true)),
      titleLabel_(label("Vantile助手", 20, QFont::DemiBold)),
      subtitleLabel_(secondary("Mac 端连接、配对与文件中心", 12)),
      versionLabel_(secondary({}, 12)),
      openSetupGuideButton_(
          makeButton("准备指引", Kind::secondary, "questionmark.circle", "helperOpenSetupGuide")),
      summaryTitleLabel_(label({}, 17, QFont::DemiBold)),
      summaryDetailLabel_(secondary({}, 12.5)),
      summarySymbol_(tile("circle", Tone::neutral, 40, 12)),
      pendingPriorityDetailLabel_(secondary("核对两端 6 位数字，数字一致再允许。", 12)),
      pendingCodeLabel_(label({}, 26, QFont::DemiBold)),
      pendingDeviceLabel_(secondary({}, 12)),
      pendingRemainingLabel_(secondary({}, 12)),
      approveButton_(makeButton("配对码一致，允许此设备", Kind::primary, "checkmark.shield",
                                "helperApprovePairing")),
      denyButton_(makeButton("拒绝", Kind::destructive, "xmark", "helperDenyPairing")),
      localSymbol_(tile("desktopcomputer", Tone::neutral, 24, 7)),
      localServiceLabel_(label({}, 13)),
      lanSymbol_(tile("wifi", Tone::neutral, 24, 7)),
      lanServiceLabel_(label("局域网增强：未开启", 13)),
      remoteSymbol_(tile("network", Tone::neutral, 24, 7)),
      remoteServiceLabel_(label({}, 13)),
      phoneVerificationSymbol_(tile("iphone", Tone::neutral, 24, 7)),
      phoneVerificationLabel_(label({}, 13)),
      lanSetupButton_(makeButton("助手连接设置…", Kind::secondary, "slider.horizontal.3",
                                 "helperOpenLANSetup")),
      peerSummaryLabel_(label({}, 13)),
      pairingWindowLabel_(label({}, 13)),
      scanPairingButton_(
          makeButton("扫码配对…", Kind::primary, "qrcode", "helperStartScanPairing")),
      enablePairingButton_(makeButton("开启配对窗口（2 分钟）", Kind::secondary,
                                      "dot.radiowaves.left.and.right", "helperEnablePairing")),
      closePairingButton_(
          makeButton("关闭配对", Kind::secondary, "xmark.circle", "helperClosePairing")),
      pairingHelpLabel_(secondary(
          "同一局域网：点“扫码配对”，用 iPhone "
          "的“连接助手”扫描。异地（Tailscale）：开启配对窗口，再到 iPhone 的助手页面发起配对。",
          11)),
      pairingNoticeLabel_(secondary({}, 12)),
      receiveLabel_(label({}, 13)),
      receiveDetailLabel_(secondary({}, 12)),
      chooseFolderButton_(
          makeButton("选择文件夹", Kind::secondary, "folder.badge.plus", "helperChooseFolder")),
      revealFolderButton_(
          makeButton("打开文件夹", Kind::secondary, "folder", "helperRevealFolder")),
      recipientLabel_(label({}, 13)),
      recipientPopup_(new QComboBox),
      recipientLockLabel_(secondary({}, 12)),
      outgoingLabel_(label({}, 13)),
      chooseFileButton_(makeButton("发送文件…", Kind::primary, "paperplane", "helperChooseFile")),
      cancelOutgoingButton_(
          makeButton("取消发送", Kind::secondary, "xmark.circle", "helperCancelOutgoing")),
      updateVersionLabel_(secondary({}, 12)),
      updateStatusLabel_(label({}, 13)),
      updateCheckButton_(
          makeButton("检查更新", Kind::secondary, "arrow.clockwise", "helperCheckForUpdates")),
      updateAutoSwitch_(new HelperSwitch(localized("自动检查更新"))),
      updateLastCheckedLabel_(secondary({}, 11)),
      inputSymbol_(tile("keyboard", Tone::optional, 30, 9)),
      accessibilityLabel_(label({}, 13)),
      accessibilityButton_(
          makeButton("打开辅助功能权限", Kind::secondary, {}, "helperOpenAccessibility")),
      videoSymbol_(tile("video", Tone::optional, 30, 9)),
      screenRecordingLabel_(label({}, 13)),
      screenRecordingButton_(
          makeButton("打开屏幕录制权限", Kind::secondary, {}, "helperOpenScreenRecording")),
      loginSymbol_(tile("power", Tone::neutral, 22, 7)),
      loginSwitch_(new HelperSwitch(localized("开机自启动"))),
      loginDetail_(secondary({}, 11)),
      loginRecheck_(makeButton("重新检查", Kind::secondary, {}, "helperRecheckLoginItem")),
      loginSettings_(makeButton("登录项设置", Kind::secondary, {}, "helperOpenLoginSettings")),
      revokeButton_(makeButton("撤销全部配对…", Kind::destructive, "exclamationmark.shield",
                               "helperRevokeAll")) {
  build();
  apply(HelperUIPresentation::make(snapshot));
  applyUpdate(lastUpdatePresentation_);
}

HelperUIView::~HelperUIView() = default;

Qt::CheckState HelperUIView::loginSwitchState(HelperLoginItemState state) {
  if (state == HelperLoginItemState::enabled) return Qt::Checked;
  return state == HelperLoginItemState::requiresApproval ? Qt::PartiallyChecked : Qt::Unchecked;
}

void HelperUIView::connectGuarded(QAbstractButton* control,
                                  std::function<void()> Callbacks::*callback) {
  QObject::connect(control, &QAbstractButton::clicked, this, [this, control, callback] {
    if (!control->isEnabled() || !control->isVisibleTo(this)) return;
    if (const auto& call = callbacks_.*callback) call();
  });
}

QWidget* HelperUIView::page(HelperHomeSection section, std::initializer_list<QWidget*> cards) {
  QWidget* holder = wrap(column(10, cards));
  holder->setObjectName(QString("helperPage.") + qt(rawValue(section)));
  holder->setAccessibleName(title(section));
  pages_[section] = holder;
  return holder;
}

QWidget* HelperUIView::buildConnectionPage() {
  // No name of its own: a screen reader reads the label's text, which is the code to compare.
  pendingCodeLabel_->setObjectName("helperPairingCode");
  QFont code = pendingCodeLabel_->font();
  code.setFamily("monospace");
  pendingCodeLabel_->setFont(code);
  pendingBox_ = wrap(column(4, {pendingCodeLabel_, pendingDeviceLabel_, pendingRemainingLabel_}));
  pendingPriorityCard_ = makeSection("确认配对请求", "key.horizontal",
                                     {pendingPriorityDetailLabel_, pendingBox_,
                                      new HelperButtonFlowView({approveButton_, denyButton_}, 8)});
  pendingPriorityCard_->setObjectName("helperConnection.pendingRequest");
  pendingPriorityCard_->hide();

  summaryCard_ = new HelperInsetCard;
  summaryCard_->setObjectName("helperConnection.summary");
  auto* summaryRow = new QHBoxLayout(summaryCard_);
  summaryRow->setContentsMargins(16, 14, 16, 17);
  summaryRow->setSpacing(14);
  summaryRow->addWidget(summarySymbol_, 0, Qt::AlignVCenter);
  summaryRow->addLayout(column(3, {summaryTitleLabel_, summaryDetailLabel_}), 1);

  auto* runtime =
      makeSection("运行状态", "speedometer",
                  {group("helperConnection.serviceStatus", "服务状态",
                         {statusRow(localSymbol_, localServiceLabel_)}),
                   new HelperDividerView,
                   group("helperConnection.networkChannels", "网络通道",
                         {statusRow(lanSymbol_, lanServiceLabel_),
                          statusRow(remoteSymbol_, remoteServiceLabel_)}),
                   new HelperDividerView,
                   group("helperConnection.connectionVerification", "连接验证",
                         {statusRow(phoneVerificationSymbol_, phoneVerificationLabel_)}),
                   new HelperButtonFlowView({lanSetupButton_}, 8)},
                  true);
  runtime->setObjectName("helperConnection.runtime");
  peerActionsStack_ = wrap(column(6));
  auto* devices = makeSection(
      "我的设备", "iphone",
      {peerSummaryLabel_, peerActionsStack_, pairingWindowLabel_,
       new HelperButtonFlowView({scanPairingButton_, enablePairingButton_, closePairingButton_}, 8),
       pairingHelpLabel_, pairingNoticeLabel_},
      true);
  devices->setObjectName("helperSetup.authorizedDevices");
  connectionStatusCard_ = makeSection("连接", "link", {runtime, devices}, false, 10);
  connectionStatusCard_->setObjectName("helperSetup.connection");
  return page(HelperHomeSection::connection,
              {pendingPriorityCard_, summaryCard_, connectionStatusCard_});
}

QWidget* HelperUIView::buildFilesPage() {
  receiveLabel_->setElidedInTheMiddle();
  recipientPopup_->setObjectName("helperRecipient");
  recipientPopup_->setAccessibleName(localized("文件接收设备"));
  recipientPopup_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  recipientPopup_->setMinimumContentsLength(10);
  QWidget* receive =
      wrap(column(6, {label("接收文件", 12, QFont::DemiBold), receiveLabel_, receiveDetailLabel_,
                      new HelperButtonFlowView({chooseFolderButton_, revealFolderButton_}, 8)}));
  QWidget* send =
      wrap(column(6, {label("发送到设备", 12, QFont::DemiBold), recipientLabel_,
                      makeBuddy("文件接收设备", *recipientPopup_), recipientPopup_,
                      recipientLockLabel_, outgoingLabel_,
                      new HelperButtonFlowView({chooseFileButton_, cancelOutgoingButton_}, 8)}));
  auto* transfer = makeSection("文件传输", "tray.and.arrow.down",
                               {new HelperAdaptivePairView(receive, send, 14)});
  transfer->setObjectName("helperFiles.transfer");
  return page(HelperHomeSection::files, {transfer});
}

QWidget* HelperUIView::buildSettingsPage() {
  updateVersionLabel_->setObjectName("helperUpdateVersion");
  updateStatusLabel_->setObjectName("helperUpdateStatus");
  updateLastCheckedLabel_->setObjectName("helperUpdateLastChecked");
  updateCheckButton_->setAccessibleName(localized("检查 Vantile助手更新"));
  updateAutoSwitch_->setObjectName("helperAutomaticUpdates");
  updateAutoSwitch_->setAccessibleName(localized("自动检查更新"));
  auto* autoLabel = label("自动检查更新", 12);
  auto* update = makeSection(
      "软件更新", "arrow.triangle.2.circlepath",
      {updateVersionLabel_, updateStatusLabel_, new HelperButtonFlowView({updateCheckButton_}, 8),
       row(8, {autoLabel, updateAutoSwitch_}, autoLabel), updateLastCheckedLabel_});
  update->setObjectName("helperSettings.updateCard");

  accessibilityButton_->setAccessibleName(localized("辅助功能设置"));
  screenRecordingButton_->setAccessibleName(localized("屏幕录制设置"));
  accessibilityLabel_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  screenRecordingLabel_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  auto* permissions =
      makeSection("功能权限", "switch.2",
                  {row(8, {inputSymbol_, accessibilityLabel_, accessibilityButton_}),
                   row(8, {videoSymbol_, screenRecordingLabel_, screenRecordingButton_}),
                   secondary("可选功能，不影响普通屏幕共享。", 11)});
  permissions->setObjectName("helperSettings.permissions");

  loginSwitch_->setObjectName("helperLaunchAtLogin");
  loginSwitch_->setAccessibleName(localized("开机自启动"));
  loginRecheck_->setAccessibleName(localized("重新检查登录项状态"));
  auto* loginLabel = label("开机自启动", 12);
  auto* login =
      makeSection("启动与登录", "power",
                  {row(8, {loginSymbol_, loginLabel, loginSwitch_}, loginLabel), loginDetail_,
                   new HelperButtonFlowView({loginRecheck_, loginSettings_}, 8),
                   secondary("登录 Mac 后自动打开助手", 11)});
  login->setObjectName("helperSettings.login");

  auto* revokeRow = new HelperButtonFlowView({revokeButton_}, 8);
  auto* danger = makeSection("危险操作", "exclamationmark.shield",
                             {revokeRow, secondary("撤销后，所有 Zavo 都需要重新配对。", 11)});
  danger->setObjectName("helperSettings.danger");
  return page(HelperHomeSection::settings, {update, permissions, login, danger});
}

void HelperUIView::build() {
  setObjectName("helperHome");
  auto* background = new HelperHomeBackgroundView;
  auto* backgroundLayout = new QVBoxLayout(this);
  backgroundLayout->setContentsMargins(0, 0, 0, 0);
  backgroundLayout->addWidget(background);
  auto* root = new QVBoxLayout(background);
  root->setContentsMargins(0, 0, 0, 0);
  root->setSpacing(0);

  headerView_ = new QWidget;
  headerView_->setObjectName("helperHomeHeader");
  headerView_->setAccessibleName(localized("Vantile助手"));
  versionLabel_->setObjectName("helperHeaderVersion");
  // Short lines: wrapping would only make the header measure itself too tall.
  for (HelperLabel* line : {titleLabel_, subtitleLabel_, versionLabel_}) line->setWordWrap(false);
  openSetupGuideButton_->setAccessibleName(localized("打开新用户准备指引"));
  auto* headerRow = new QHBoxLayout;
  headerRow->setContentsMargins(20, 12, 20, 10);
  headerRow->setSpacing(12);
  headerRow->addWidget(new VantileBranding::MarkView(38), 0, Qt::AlignVCenter);
  headerRow->addLayout(column(2, {titleLabel_, subtitleLabel_, versionLabel_}), 1);
  headerRow->addWidget(openSetupGuideButton_, 0, Qt::AlignVCenter);
  auto* headerColumn = new QVBoxLayout(headerView_);
  headerColumn->setContentsMargins(0, 0, 0, 0);
  headerColumn->setSpacing(0);
  headerColumn->addLayout(headerRow);
  headerColumn->addWidget(new HelperDividerView);
  root->addWidget(headerView_);

  compactHolder_ = new QWidget;
  auto* compactLayout = new QVBoxLayout(compactHolder_);
  compactLayout->setContentsMargins(16, 8, 16, 0);
  compactNav_->setFixedHeight(32);
  compactLayout->addWidget(compactNav_);
  root->addWidget(compactHolder_);

  auto* pages = new QWidget;
  auto* pagesLayout = column(10, {buildConnectionPage(), buildFilesPage(), buildSettingsPage()});
  pagesLayout->setContentsMargins(0, 0, 4, 4);
  pagesLayout->addStretch(1);
  pages->setLayout(pagesLayout);
  dashboardScroll_ = makeScrollArea(pages);
  dashboardScroll_->setObjectName("helperHomeContentScroll");

  bodyLayout_ = new QHBoxLayout;
  bodyLayout_->setSpacing(16);
  sidebar_->setFixedWidth(176);
  bodyLayout_->addWidget(sidebar_, 0, Qt::AlignTop);
  bodyLayout_->addWidget(dashboardScroll_, 1);
  root->addLayout(bodyLayout_, 1);

  for (auto& [section, holder] : pages_) holder->setHidden(section != currentSection_);
  const auto select = [this](HelperHomeSection section) { showSection(section); };
  sidebar_->onSelect = select;
  compactNav_->onSelect = select;

  connectGuarded(openSetupGuideButton_, &Callbacks::openSetupGuide);
  connectGuarded(lanSetupButton_, &Callbacks::openLANSetup);
  connectGuarded(enablePairingButton_, &Callbacks::enablePairing);
  connectGuarded(scanPairingButton_, &Callbacks::startScanPairing);
  connectGuarded(closePairingButton_, &Callbacks::closePairing);
  connectGuarded(approveButton_, &Callbacks::approve);
  connectGuarded(denyButton_, &Callbacks::deny);
  connectGuarded(accessibilityButton_, &Callbacks::openAccessibility);
  connectGuarded(screenRecordingButton_, &Callbacks::openScreenRecording);
  connectGuarded(chooseFolderButton_, &Callbacks::chooseFolder);
  connectGuarded(revealFolderButton_, &Callbacks::revealFolder);
  connectGuarded(chooseFileButton_, &Callbacks::chooseFile);
  connectGuarded(cancelOutgoingButton_, &Callbacks::cancelOutgoing);
  connectGuarded(revokeButton_, &Callbacks::revoke);
  connectGuarded(updateCheckButton_, &Callbacks::checkForUpdates);
  connectGuarded(loginRecheck_, &Callbacks::recheckLoginItem);
  connectGuarded(loginSettings_, &Callbacks::openLoginSettings);

  QObject::connect(loginSwitch_, &QAbstractButton::clicked, this, [this] {
    const bool wanted = !lastPresentation_ || !requested(lastPresentation_->loginItemState);
    // The switch shows the real state until the shell reports a new one: a change that fails
    // leaves an equal presentation, which would otherwise never put the switch back.
    const auto state =
        lastPresentation_ ? lastPresentation_->loginItemState : HelperLoginItemState::unavailable;
    loginSwitch_->setState(loginSwitchState(state));
    if (loginSwitch_->isEnabled() && callbacks_.setLoginItem) callbacks_.setLoginItem(wanted);
  });
  QObject::connect(updateAutoSwitch_, &QAbstractButton::clicked, this, [this] {
    const bool current = lastUpdatePresentation_.automaticallyChecks;
    updateAutoSwitch_->setState(current ? Qt::Checked : Qt::Unchecked);
    if (updateAutoSwitch_->isEnabled() && callbacks_.setAutomaticUpdates)
      callbacks_.setAutomaticUpdates(!current);
  });
  QObject::connect(recipientPopup_, &QComboBox::activated, this, [this](int index) {
    if (index < 0 || index >= static_cast<int>(recipientIDs_.size()) ||
        !recipientPopup_->isEnabled())
      return;
    if (callbacks_.selectRecipient)
      callbacks_.selectRecipient(recipientIDs_[static_cast<std::size_t>(index)]);
  });

  HelperSetupGuidePanel::Actions actions;
  actions.openLANSetup = [this] {
    if (callbacks_.openLANSetup) callbacks_.openLANSetup();
  };
  actions.enablePairing = [this] {
    if (callbacks_.enablePairing) callbacks_.enablePairing();
  };
  actions.openAccessibility = [this] {
    if (callbacks_.openAccessibility) callbacks_.openAccessibility();
  };
  actions.openScreenRecording = [this] {
    if (callbacks_.openScreenRecording) callbacks_.openScreenRecording();
  };
  actions.openSharingSettings = [this](std::function<void(bool)> answered) {
    if (!callbacks_.openSharingSettings) return answered(false);
    callbacks_.openSharingSettings(std::move(answered));
  };
  actions.complete = [this](int step) {
    if (callbacks_.completeSetupGuide) callbacks_.completeSetupGuide(step);
  };
  actions.skip = [this](int step) {
    if (callbacks_.skipSetupGuide) callbacks_.skipSetupGuide(step);
  };
  actions.stepChanged = [this](int step) {
    if (callbacks_.setupStepChanged) callbacks_.setupStepChanged(step);
  };
  actions.visibilityChanged = [this](bool visible) { setupGuideVisibilityChanged(visible); };
  setupGuide_ = new HelperSetupGuidePanel(std::move(actions));
  setupGuide_->setParent(this);
  setupGuide_->hide();
  updateNavigationMode(true);
}

void HelperUIView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  setupGuide_->setGeometry(rect());
  updateNavigationMode(false);
}

void HelperUIView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  QTimer::singleShot(0, this, [this] { revealPendingIfNeeded(); });
}

void HelperUIView::updateNavigationMode(bool force) {
  const bool wide = width() >= wideWidth;
  if (wide != wideNavigation_ || force) {
    wideNavigation_ = wide;
    bodyLayout_->setContentsMargins(wide ? 20 : 16, wide ? 12 : 10, 16, 16);
  }
  applyChromeVisibility();
}

void HelperUIView::applyChromeVisibility() {
  setHiddenIfChanged(*headerView_, setupGuideVisible_);
  setHiddenIfChanged(*dashboardScroll_, setupGuideVisible_);
  setHiddenIfChanged(*sidebar_, setupGuideVisible_ || !wideNavigation_);
  setHiddenIfChanged(*compactHolder_, setupGuideVisible_ || wideNavigation_);
}

void HelperUIView::setupGuideVisibilityChanged(bool visible) {
  setupGuideVisible_ = visible;
  updateNavigationMode(true);
  if (visible) setupGuide_->raise();
}

void HelperUIView::showSection(HelperHomeSection section) {
  if (section != currentSection_) {
    scrollOrigins_[currentSection_] = dashboardScroll_->verticalScrollBar()->value();
    currentSection_ = section;
    for (auto& [each, holder] : pages_) setHiddenIfChanged(*holder, each != section);
    dashboardScroll_->widget()->adjustSize();
    layout()->activate();
    const auto stored = scrollOrigins_.find(section);
    dashboardScroll_->verticalScrollBar()->setValue(
        stored == scrollOrigins_.end() ? 0 : stored->second);
  }
  sidebar_->select(section, false);
  compactNav_->select(section, false);
}

bool HelperUIView::showSetupGuide(int initialStep) { return setupGuide_->showGuide(initialStep); }

void HelperUIView::hideSetupGuide() { setupGuide_->hideGuide(); }

void HelperUIView::showSettings() {
  hideSetupGuide();
  showSection(HelperHomeSection::settings);
}

bool HelperUIView::isSetupGuideVisible() const { return setupGuide_->isVisibleTo(this); }

bool HelperUIView::isPairingConfirmationVisible() const {
  return !pendingPriorityCard_->isHidden() && !pendingBox_->isHidden() &&
         !approveButton_->isHidden() && currentSection_ == HelperHomeSection::connection &&
         !pages_.at(HelperHomeSection::connection)->isHidden();
}

void HelperUIView::revealPendingIfNeeded() {
  if (!needsPendingReveal_ || !isVisible() || width() <= 0 || height() <= 0) return;
  if (dashboardScroll_->isHidden() || currentSection_ != HelperHomeSection::connection) return;
  if (!lastPresentation_ || !lastPresentation_->hasPending) return;
  layout()->activate();
  if (pendingPriorityCard_->height() <= 0) return;
  needsPendingReveal_ = false;
  const QPoint top = pendingPriorityCard_->mapTo(dashboardScroll_->widget(), QPoint(0, 0));
  dashboardScroll_->verticalScrollBar()->setValue(std::max(0, top.y() - 12));
}

}  // namespace zavo
