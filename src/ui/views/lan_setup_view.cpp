#include "ui/views/lan_setup_view.h"

#include <QScrollBar>
#include <QSignalBlocker>
#include <QTimer>

#include "ui/controls/branding.h"
#include "ui/controls/layouts.h"
#include "ui/controls/surfaces.h"
#include "ui/model/texts.h"
#include "ui/views/view_kit.h"

namespace zavo {
namespace {

using Kind = HelperHardwareButton::Kind;

HelperLabel* body(std::string_view text, double size = 13,
                  HelperColour colour = HelperColour::ink) {
  return new HelperLabel(localized(text), size, QFont::Normal, colour);
}

QString fingerprintText(const Bytes& digest) {
  QString text;
  for (std::uint8_t byte : digest) {
    if (!text.isEmpty()) text += ' ';
    text += QString("%1").arg(byte, 2, 16, QChar('0')).toUpper();
  }
  return text;
}

// Whether the invitation has just come into `phase`.
bool enters(const std::optional<HelperLANSetupView::Snapshot>& last,
            const HelperLANSetupView::Snapshot& next, HelperLANSetupView::Invitation::Phase phase) {
  if (!next.invitation || next.invitation->phase != phase) return false;
  return !last || !last->invitation || last->invitation->phase != phase;
}

// Whether the invitation has just left `phase`.
bool leaves(const std::optional<HelperLANSetupView::Snapshot>& last,
            const HelperLANSetupView::Snapshot& next, HelperLANSetupView::Invitation::Phase phase) {
  if (!last || !last->invitation || last->invitation->phase != phase) return false;
  return !next.invitation || next.invitation->phase != phase;
}

}  // namespace

HelperLANSetupView::HelperLANSetupView(Callbacks callbacks)
    : callbacks_(std::move(callbacks)),
      options_(new QComboBox),
      toggle_(new QCheckBox(localized("开启局域网增强"))),
      status_(new HelperLabel({}, 12.5, QFont::Normal, HelperColour::inkSecondary)),
      networkValueLabel_(new HelperLabel({}, 12, QFont::Normal, HelperColour::inkSecondary)),
      copyButton_(makeButton("复制设置码", Kind::secondary, "doc.on.doc", "helperLANCopyCode")),
      pairButton_(makeButton("开启配对窗口（2 分钟）", Kind::secondary,
                             "dot.radiowaves.left.and.right", "helperLANPair")),
      renewButton_(
          makeButton("更新连接设置码…", Kind::secondary, "arrow.clockwise", "helperLANRenewCode")),
      refreshButton_(
          makeButton("刷新网络", Kind::secondary, "arrow.clockwise", "helperLANRefresh")),
      qr_(new HelperQRView(localized("旧版局域网设置码，可使用复制设置码作为替代"))),
      fingerprint_(new HelperLabel({}, 12, QFont::Normal)),
      fingerprintGroup_(new QWidget),
      legacyToggle_(makeButton("旧版设置码（仅配置）", Kind::secondary, "chevron.down",
                               "helperLANLegacyToggle", true)),
      legacyGroup_(new QWidget),
      invitationStatus_(new HelperLabel({}, 12.5, QFont::Normal, HelperColour::inkSecondary)),
      invitationQR_(new HelperQRView(localized("一次性扫码邀请二维码"))),
      invitationConfirmation_(new QWidget),
      invitationCode_(new HelperLabel({}, 32, QFont::Bold, HelperColour::accent)),
      startInvitationButton_(
          makeButton("生成配对二维码", Kind::primary, "qrcode", "helperLANStartScanPairing")),
      cancelInvitationButton_(
          makeButton("取消邀请", Kind::secondary, "xmark.circle", "helperLANCancelInvitation")),
      regenerateInvitationButton_(makeButton("重新生成", Kind::secondary, "arrow.clockwise",
                                             "helperLANRegenerateInvitation")),
      approveInvitationButton_(makeButton("配对码一致，允许此设备", Kind::primary,
                                          "checkmark.shield", "helperLANApprovePairing")),
      denyInvitationButton_(
          makeButton("拒绝", Kind::destructive, "xmark", "helperLANDenyPairing")) {
  build();
}

void HelperLANSetupView::connectGuarded(HelperHardwareButton* button,
                                        std::function<void()> Callbacks::*callback,
                                        QWidget* group) {
  QObject::connect(button, &QAbstractButton::clicked, this, [this, button, callback, group] {
    if (!button->isEnabled() || button->isHidden()) return;
    if (group && group->isHidden()) return;
    if (const auto& call = callbacks_.*callback) call();
  });
}

void HelperLANSetupView::build() {
  setObjectName("helperLANSetupView");
  auto* background = new HelperHomeBackgroundView;
  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(0, 0, 0, 0);
  root->addWidget(background);
  auto* backgroundLayout = new QVBoxLayout(background);
  backgroundLayout->setContentsMargins(0, 0, 0, 0);

  auto* document = new QWidget;
  scroll_ = makeScrollArea(document);
  backgroundLayout->addWidget(scroll_);
  auto* main = new QVBoxLayout(document);
  main->setContentsMargins(20, 20, 20, 20);
  main->setSpacing(14);

  auto* header = new QHBoxLayout;
  header->setSpacing(10);
  header->addWidget(new VantileBranding::MarkView(34));
  header->addWidget(new HelperLabel(localized("局域网增强"), 20, QFont::DemiBold), 1);
  main->addLayout(header);
  main->addWidget(body("让 iPhone 与这台 Mac 接入同一局域网，无需 Tailscale。", 12,
                       HelperColour::inkSecondary));

  options_->setObjectName("helperLANInterface");
  options_->setAccessibleName(localized("局域网接口"));
  options_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  options_->setMinimumContentsLength(12);
  options_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  auto* networkRow = new QHBoxLayout;
  networkRow->setSpacing(8);
  networkRow->addWidget(makeBuddy("局域网接口", *options_));
  networkRow->addWidget(options_, 1);
  networkRow->addWidget(refreshButton_);
  QFont toggleFont = toggle_->font();
  toggleFont.setPointSizeF(13);
  toggleFont.setWeight(QFont::Medium);
  toggle_->setFont(toggleFont);
  toggle_->setObjectName("helperLANEnable");
  toggle_->setAccessibleName(toggle_->text());
  status_->setObjectName("helperLANStatus");
  networkValueLabel_->setObjectName("helperLANInterfaceValue");
  main->addWidget(makeSection("局域网访问", "wifi",
                              {body("选择这台 Mac 使用的 Wi-Fi 或有线网络"), wrap(networkRow),
                               networkValueLabel_, toggle_, status_},
                              false, 10));

  invitationStatus_->setObjectName("helperLANInvitationStatus");
  invitationQR_->setObjectName("helperLANInvitationQR");
  invitationCode_->setObjectName("helperLANPairingCode");
  setNameAndValue(*invitationCode_, "配对码", {});
  invitationCode_->setWordWrap(false);
  QFont codeFont = invitationCode_->font();
  codeFont.setFamily("monospace");
  invitationCode_->setFont(codeFont);
  invitationConfirmation_->setObjectName("helperLANPairingConfirmation");
  invitationConfirmation_->setLayout(
      column(10, {invitationCode_,
                  new HelperButtonFlowView({approveInvitationButton_, denyInvitationButton_}, 8)}));
  invitationConfirmation_->hide();
  auto* qrRow = new QHBoxLayout;
  qrRow->addWidget(invitationQR_);
  qrRow->addStretch(1);
  invitationCard_ = makeSection(
      "扫码配对", "qrcode",
      {body("扫码后，请在 Mac 核对两端数字并允许。", 12, HelperColour::inkSecondary),
       invitationStatus_,
       new HelperButtonFlowView(
           {startInvitationButton_, cancelInvitationButton_, regenerateInvitationButton_}, 8),
       wrap(qrRow), invitationConfirmation_},
      false, 10);
  main->addWidget(invitationCard_);

  fingerprint_->setObjectName("helperLANFingerprint");
  setNameAndValue(*fingerprint_, "证书指纹（SHA-256）", {});
  QFont mono = fingerprint_->font();
  mono.setFamily("monospace");
  fingerprint_->setFont(mono);
  auto* fingerprintHeading = body("证书指纹（SHA-256）");
  QFont headingFont = fingerprintHeading->font();
  headingFont.setWeight(QFont::DemiBold);
  fingerprintHeading->setFont(headingFont);
  fingerprintGroup_->setLayout(
      column(6, {fingerprintHeading, fingerprint_,
                 body("请与 iPhone 显示的证书指纹逐字核对；不一致时不要保存。", 12,
                      HelperColour::inkSecondary)}));
  auto* legacyQRRow = new QHBoxLayout;
  legacyQRRow->addWidget(qr_);
  legacyQRRow->addStretch(1);
  legacyGroup_->setObjectName("helperLANLegacyGroup");
  legacyGroup_->setLayout(
      column(10, {wrap(legacyQRRow), fingerprintGroup_,
                  body("旧版设置码仅用于配置旧入口；复制或扫描后仍需在 Mac 上允许配对。", 12,
                       HelperColour::inkSecondary),
                  new HelperButtonFlowView({copyButton_, pairButton_, renewButton_}, 8),
                  body("请只向要连接的设备分享设置码。开启局域网后，仍需在 Mac 上允许新设备配对。",
                       12, HelperColour::inkSecondary)}));
  legacyGroup_->hide();
  legacyToggle_->setCheckable(true);
  auto* legacyRow = new QHBoxLayout;
  legacyRow->addWidget(legacyToggle_);
  legacyRow->addStretch(1);
  main->addLayout(legacyRow);
  main->addWidget(legacyGroup_);
  main->addStretch(1);

  // Toggled, not clicked: a screen reader toggles the box without a click. The snapshot's own
  // changes are kept from it.
  QObject::connect(toggle_, &QCheckBox::toggled, this, [this](bool on) {
    if (callbacks_.change) callbacks_.change(on, last_ ? last_->selectedID : std::nullopt);
  });
  QObject::connect(options_, &QComboBox::activated, this, [this](int index) {
    if (!last_ || index < 0 || index >= static_cast<int>(last_->options.size())) return;
    if (callbacks_.select) callbacks_.select(last_->options[static_cast<std::size_t>(index)].id);
  });
  QObject::connect(refreshButton_, &QAbstractButton::clicked, this, [this] {
    if (callbacks_.refresh) callbacks_.refresh();
  });
  // As the switch above: a screen reader toggles it without a click.
  QObject::connect(legacyToggle_, &QAbstractButton::toggled, this,
                   [this](bool on) { setLegacyExpanded(on); });
  connectGuarded(copyButton_, &Callbacks::copy);
  connectGuarded(pairButton_, &Callbacks::pair);
  connectGuarded(renewButton_, &Callbacks::renew);
  connectGuarded(startInvitationButton_, &Callbacks::startInvitation);
  connectGuarded(cancelInvitationButton_, &Callbacks::cancelInvitation);
  connectGuarded(regenerateInvitationButton_, &Callbacks::regenerateInvitation);
  connectGuarded(approveInvitationButton_, &Callbacks::approveInvitation, invitationConfirmation_);
  connectGuarded(denyInvitationButton_, &Callbacks::denyInvitation, invitationConfirmation_);
}

void HelperLANSetupView::setLegacyExpanded(bool expanded) {
  legacyExpanded_ = expanded;
  if (legacyToggle_->isChecked() != expanded) legacyToggle_->setChecked(expanded);
  setHiddenIfChanged(*legacyGroup_, !expanded);
  legacyToggle_->setTitle(localized(expanded ? "收起旧版设置码" : "旧版设置码（仅配置）"));
}

void HelperLANSetupView::apply(const Snapshot& s) {
  using Phase = Invitation::Phase;
  // What the owner has to act on next is scrolled into sight: the QR code to be scanned, then the
  // codes to compare. Once those are answered the card they sat in is, since the place the view
  // was scrolled to has gone with them.
  const bool answered = leaves(last_, s, Phase::awaitingConfirmation);
  QWidget* reveal = enters(last_, s, Phase::scannable)              ? invitationQR_
                    : enters(last_, s, Phase::awaitingConfirmation) ? invitationConfirmation_
                    : answered                                      ? invitationCard_
                                                                    : nullptr;

  if (!last_ || last_->options != s.options) {
    options_->clear();
    if (s.options.empty()) options_->addItem(localized("暂无可用的 Wi-Fi 或有线网络"));
    for (const Option& option : s.options) options_->addItem(qt(option.title));
  }
  QString current;
  if (!s.options.empty()) {
    current = qt(s.options.front().title);
    for (std::size_t index = 0; index < s.options.size(); ++index)
      if (s.selectedID && s.options[index].id == *s.selectedID) {
        options_->setCurrentIndex(static_cast<int>(index));
        current = qt(s.options[index].title);
        break;
      }
    networkValueLabel_->setTextIfChanged(localized("当前网络：") + current);
  } else {
    networkValueLabel_->setTextIfChanged(localized("当前网络：暂无可用的 Wi-Fi 或有线网络"));
  }
  setLiteralToolTip(*options_, current);
  options_->setAccessibleDescription(current);
  setEnabledIfChanged(*options_, !s.busy && !s.options.empty() && !s.enabled);

  const bool on = s.enabled || s.busy;
  if (toggle_->isChecked() != on) {
    const QSignalBlocker quiet(toggle_);
    toggle_->setChecked(on);
  }
  setEnabledIfChanged(*toggle_, s.enabled || s.busy || s.selectedID.has_value());
  status_->setTextIfChanged(qt(s.status));

  setEnabledIfChanged(*copyButton_, !s.busy && s.setupText.has_value());
  setEnabledIfChanged(*pairButton_, s.enabled && !s.busy);
  setHiddenIfChanged(*renewButton_, !s.canRenew);
  setEnabledIfChanged(*renewButton_, s.canRenew && !s.busy && !s.enabled);

  if (!s.setupText) {
    setHiddenIfChanged(*qr_, true);
    if (qr_->text()) qr_->setText(std::nullopt);
  } else {
    if (qr_->text() != s.setupText) qr_->setText(s.setupText);
    setHiddenIfChanged(*qr_, false);
  }
  const bool showsFingerprint =
      s.setupText && s.certificateSHA256 && s.certificateSHA256->size() == 32;
  fingerprint_->setTextIfChanged(showsFingerprint ? fingerprintText(*s.certificateSHA256)
                                                  : QString());
  setNameAndValue(*fingerprint_, "证书指纹（SHA-256）", fingerprint_->text());
  setHiddenIfChanged(*fingerprintGroup_, !showsFingerprint);

  applyInvitation(s.invitation);
  setLegacyExpanded(legacyExpanded_);
  last_ = s;

  if (reveal) {
    layout()->activate();
    QTimer::singleShot(0, this, [this, reveal] { scroll_->ensureWidgetVisible(reveal, 0, 12); });
  }
}

void HelperLANSetupView::applyInvitation(const std::optional<Invitation>& invitation) {
  if (!invitation) {
    invitationCode_->setTextIfChanged({});
    setNameAndValue(*invitationCode_, "配对码", {});
    setHiddenIfChanged(*invitationConfirmation_, true);
    setEnabledIfChanged(*approveInvitationButton_, false);
    setEnabledIfChanged(*denyInvitationButton_, false);
    setEnabledIfChanged(*startInvitationButton_, false);
    setHiddenIfChanged(*cancelInvitationButton_, true);
    setHiddenIfChanged(*regenerateInvitationButton_, true);
    setTextWithWholeLastPart(*invitationStatus_,
                             localized("开启局域网增强后可生成一次性扫码邀请。"));
    if (invitationQR_->text()) invitationQR_->setText(std::nullopt);
    setHiddenIfChanged(*invitationQR_, true);
    return;
  }
  const Invitation& i = *invitation;
  setEnabledIfChanged(*startInvitationButton_, i.canStart);
  setHiddenIfChanged(*startInvitationButton_, i.canCancel);
  setEnabledIfChanged(*cancelInvitationButton_, i.canCancel);
  setHiddenIfChanged(*cancelInvitationButton_, !i.canCancel);
  setEnabledIfChanged(*regenerateInvitationButton_, i.canRegenerate);
  setHiddenIfChanged(*regenerateInvitationButton_, !i.canRegenerate);

  QString status = qt(i.status);
  if (i.secondsRemaining)
    status += " · " + qt(helperLocalized("剩余 %ld 秒", {*i.secondsRemaining}));
  setTextWithWholeLastPart(*invitationStatus_, status);

  if (i.scanText) {
    if (invitationQR_->text() != i.scanText) invitationQR_->setText(i.scanText);
    setHiddenIfChanged(*invitationQR_, false);
  } else {
    if (invitationQR_->text()) invitationQR_->setText(std::nullopt);
    setHiddenIfChanged(*invitationQR_, true);
  }
  const bool showsCode = i.phase == Invitation::Phase::awaitingConfirmation && i.displayCode;
  invitationCode_->setTextIfChanged(showsCode ? qt(*i.displayCode) : QString());
  setNameAndValue(*invitationCode_, "配对码", invitationCode_->text());
  setHiddenIfChanged(*invitationConfirmation_, !showsCode);
  setEnabledIfChanged(*approveInvitationButton_, i.canConfirm && showsCode);
  setEnabledIfChanged(*denyInvitationButton_, i.canConfirm && showsCode);
}

}  // namespace zavo
