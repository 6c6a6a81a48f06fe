// How the home view shows a presentation, the updater's state and the LAN line.
#include <algorithm>

#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include "ui/model/texts.h"
#include "ui/views/home_view.h"
#include "ui/views/setup_guide_panel.h"
#include "ui/views/view_kit.h"

namespace zavo {
namespace {

void setText(HelperLabel& label, const std::string& text) { label.setTextIfChanged(qt(text)); }

void setTextAndTip(HelperLabel& label, const std::string& text) {
  label.setTextIfChanged(qt(text));
  setLiteralToolTip(label, qt(text));
}

QString peerTitle(const HelperUIPeer& peer) { return qt(peer.displayName()); }

}  // namespace

void HelperUIView::apply(const HelperUIPresentation& p) {
  setupGuide_->apply(p);
  if (lastPresentation_ && *lastPresentation_ == p) return;
  const bool newRequest =
      p.hasPending && !(lastPresentation_ && lastPresentation_->hasPending &&
                        lastPresentation_->pendingDeviceText == p.pendingDeviceText &&
                        lastPresentation_->pendingCodeText == p.pendingCodeText);
  const bool answered = !p.hasPending && lastPresentation_ && lastPresentation_->hasPending;
  lastPresentation_ = p;
  ++applied_;

  const auto state = p.loginItemState;
  loginSwitch_->setState(loginSwitchState(state));
  loginSwitch_->setEnabled(p.loginItemToggleEnabled);
  setTextAndTip(*loginDetail_, p.loginItemDetailText);
  loginDetail_->setAccessibleDescription(qt(p.loginItemDetailText));
  loginDetail_->setColour(toneColour(p.visual.loginItem.tone));
  loginSymbol_->apply(p.visual.loginItem);
  loginSettings_->setHidden(!p.loginItemShowsSettings);
  loginRecheck_->setHidden(!p.loginItemShowsRecheck);

  setText(*versionLabel_, p.versionText);
  setText(*updateVersionLabel_, p.versionText);
  setText(*localServiceLabel_, p.localServiceText);
  setTextAndTip(*phoneVerificationLabel_, p.phoneVerificationText);
  phoneVerificationSymbol_->apply(p.visual.phoneVerification);
  const auto& connectionRow = p.setupFlow.items.front();
  connectionStatusCard_->setAccessibleDescription(qt(
      connectionRow.statusText + " " + connectionRow.detailText + " " + p.phoneVerificationText));
  localSymbol_->apply(p.visual.localService);
  remoteSymbol_->apply(p.visual.remoteService);
  inputSymbol_->apply({p.visual.accessibility.tone, "keyboard"});
  videoSymbol_->apply({p.visual.screenRecording.tone, "video"});

  setHiddenIfChanged(*pendingPriorityCard_, !p.hasPending);
  setText(*remoteServiceLabel_, p.remoteServiceText);
  setTextWithWholeLastPart(*pairingWindowLabel_, qt(p.pairingWindowText));
  setText(*peerSummaryLabel_, p.peerSummaryText);
  setText(*pairingNoticeLabel_, p.pairingNoticeText);
  setHiddenIfChanged(*pairingNoticeLabel_, p.pairingNoticeHidden);
  setText(*pendingCodeLabel_, p.pendingCodeText);
  setText(*pendingDeviceLabel_, p.pendingDeviceText);
  setText(*pendingRemainingLabel_, p.pendingRemainingText);
  setHiddenIfChanged(*pendingBox_, !p.hasPending);
  setEnabledIfChanged(*enablePairingButton_, p.enablePairingEnabled);
  setEnabledIfChanged(*scanPairingButton_, p.enablePairingEnabled);
  setEnabledIfChanged(*closePairingButton_, p.closePairingEnabled);
  setHiddenIfChanged(*closePairingButton_, !p.closePairingEnabled);
  applySummary(p.statusSummary);
  setEnabledIfChanged(*approveButton_, p.approveEnabled);
  setEnabledIfChanged(*denyButton_, p.denyEnabled);
  setHiddenIfChanged(*approveButton_, !p.hasPending);
  setHiddenIfChanged(*denyButton_, !p.hasPending);

  setText(*accessibilityLabel_, p.accessibilityText);
  accessibilityButton_->setTitle(qt(p.accessibilityButtonTitle));
  accessibilityButton_->setAccessibleName(localized("辅助功能设置"));
  setText(*screenRecordingLabel_, p.screenRecordingText);
  screenRecordingButton_->setTitle(qt(p.screenRecordingButtonTitle));
  screenRecordingButton_->setAccessibleName(localized("屏幕录制设置"));

  setTextAndTip(*receiveLabel_, p.receiveText);
  setTextAndTip(*receiveDetailLabel_, p.receiveDetailText);
  setHiddenIfChanged(*receiveDetailLabel_, p.receiveDetailHidden);
  setEnabledIfChanged(*chooseFolderButton_, p.chooseFolderEnabled);
  setEnabledIfChanged(*revealFolderButton_, p.revealFolderEnabled);
  setText(*recipientLabel_, p.recipientLabel);
  setText(*recipientLockLabel_, p.recipientLockText);
  setHiddenIfChanged(*recipientLockLabel_, p.recipientLockTextHidden);
  setEnabledIfChanged(*chooseFileButton_, p.sendEnabled);
  setEnabledIfChanged(*cancelOutgoingButton_, p.cancelEnabled);
  setTextAndTip(*outgoingLabel_, p.outgoingText);
  setEnabledIfChanged(*revokeButton_, p.revokeEnabled);

  updatePeerActions(p.recipients, p.revokingPeerIDs, p.revoking);
  updateRecipients(p.recipients, p.selectedRecipientID, p.recipientLocked);

  if (newRequest) {
    showSection(HelperHomeSection::connection);
    needsPendingReveal_ = true;
    revealPendingIfNeeded();
  } else if (answered && currentSection_ == HelperHomeSection::connection) {
    // The request was scrolled to, at the head of the page; with it gone, the place would cut
    // whatever moved up into it.
    needsPendingReveal_ = false;
    dashboardScroll_->verticalScrollBar()->setValue(0);
  }
}

void HelperUIView::applySummary(const HelperUIStatusSummary& summary) {
  setHiddenIfChanged(*summaryCard_, summary.hidden);
  if (summary.hidden) return;
  setText(*summaryTitleLabel_, summary.title);
  setText(*summaryDetailLabel_, summary.detail);
  summaryTitleLabel_->setColour(toneColour(summary.tone));
  summarySymbol_->apply({summary.tone, summary.symbolName});
  summaryCard_->setAccentBorder(colour(toneColour(summary.tone), 0.38));
  summaryCard_->setAccessibleName(qt(summary.title + "。" + summary.detail));
}

void HelperUIView::applyUpdate(const HelperUpdatePresentation& update) {
  lastUpdatePresentation_ = update;
  updateStatusLabel_->setTextIfChanged(qt(update.statusText));
  updateStatusLabel_->setColour(HelperColour::inkSecondary);
  updateStatusLabel_->setAccessibleDescription(qt(update.statusText));
  setEnabledIfChanged(*updateCheckButton_, update.canCheck);
  setLiteralToolTip(*updateCheckButton_, qt(update.statusText));
  updateAutoSwitch_->setState(update.automaticallyChecks ? Qt::Checked : Qt::Unchecked);
  setEnabledIfChanged(*updateAutoSwitch_, update.isAvailable);
  const bool shown = update.lastCheckedText && !update.lastCheckedText->empty();
  updateLastCheckedLabel_->setTextIfChanged(
      shown ? qt(helperLocalized("上次检查：%@", {*update.lastCheckedText})) : QString());
  setHiddenIfChanged(*updateLastCheckedLabel_, !shown);
}

void HelperUIView::applyLANStatus(const std::string& text) {
  lanServiceLabel_->setTextIfChanged(qt(text));
  const bool available = text.find(helperLocalized("可用")) != std::string::npos;
  lanSymbol_->apply({available ? HelperUIStatusTone::ready : HelperUIStatusTone::neutral,
                     available ? "wifi" : "wifi.slash"});
}

void HelperUIView::updatePeerActions(const std::vector<HelperUIPeer>& peers,
                                     const std::set<Uuid>& revoking, bool globallyRevoking) {
  if (!std::ranges::equal(peers, peerCards_, {}, {}, &HelperDeviceCardView::peer)) {
    // The card of a device that stays is kept as it is, so that another device's pairing or
    // revocation takes neither a screen reader's place on it nor a press that is on its way.
    auto* stack = static_cast<QVBoxLayout*>(peerActionsStack_->layout());
    std::vector<HelperDeviceCardView*> cards;
    for (const HelperUIPeer& peer : peers) {
      const auto kept = std::ranges::find(peerCards_, peer, &HelperDeviceCardView::peer);
      if (kept == peerCards_.end()) {
        cards.push_back(makePeerCard(peer));
        continue;
      }
      cards.push_back(*kept);
      peerCards_.erase(kept);
      stack->removeWidget(cards.back());
    }
    for (HelperDeviceCardView* gone : peerCards_) delete gone;
    peerCards_ = std::move(cards);
    for (HelperDeviceCardView* card : peerCards_) stack->addWidget(card);
  }
  for (HelperDeviceCardView* card : peerCards_)
    card->apply(revoking.contains(card->peer().id), globallyRevoking);
  setHiddenIfChanged(*peerActionsStack_, peers.empty());
}

HelperDeviceCardView* HelperUIView::makePeerCard(const HelperUIPeer& peer) {
  auto* card = new HelperDeviceCardView(peer);
  HelperHardwareButton& button = card->revokeButton();
  const std::string id = peer.id.text(LetterCase::upper);
  button.setAccessibleName(qt(helperLocalized("单独解除与 %@ 的配对，设备 ID %@",
                                              {peer.label + " · " + id.substr(0, 8), id})));
  QObject::connect(&button, &QAbstractButton::clicked, this, [this, &button] {
    if (!button.isEnabled()) return;
    const auto parsed = Uuid::parse(button.objectName().toStdString());
    if (parsed && callbacks_.revokePeer) callbacks_.revokePeer(*parsed);
  });
  return card;
}

void HelperUIView::updateRecipients(const std::vector<HelperUIPeer>& peers,
                                    const std::optional<Uuid>& selected, bool locked) {
  std::vector<Uuid> ids;
  for (const HelperUIPeer& peer : peers) ids.push_back(peer.id);
  const auto indexOf = [&](const Uuid& id) {
    const auto found = std::find(ids.begin(), ids.end(), id);
    return found == ids.end() ? -1 : static_cast<int>(found - ids.begin());
  };
  if (ids == recipientIDs_ && recipientPopup_->count() > 0) {
    if (selected)
      if (const int index = indexOf(*selected);
          index >= 0 && index != recipientPopup_->currentIndex())
        recipientPopup_->setCurrentIndex(index);
  } else {
    recipientIDs_ = ids;
    recipientPopup_->clear();
    for (const HelperUIPeer& peer : peers) recipientPopup_->addItem(peerTitle(peer));
    if (peers.empty()) recipientPopup_->addItem(localized("请先配对 Zavo"));
    if (selected)
      if (const int index = indexOf(*selected); index >= 0) recipientPopup_->setCurrentIndex(index);
  }
  setEnabledIfChanged(*recipientPopup_, !locked && !peers.empty());
}

}  // namespace zavo
