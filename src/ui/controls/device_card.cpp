#include "ui/controls/device_card.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "ui/model/texts.h"

namespace zavo {

HelperDeviceCardView::HelperDeviceCardView(HelperUIPeer peer)
    : peer_(std::move(peer)),
      revokeButton_(new HelperHardwareButton(qt(helperLocalized("解除配对…")),
                                             HelperHardwareButton::Kind::destructive, true)),
      symbolTile_(new HelperSymbolTile("iphone", HelperUIStatusTone::progress, 30, 9)),
      nameLabel_(new HelperLabel(qt(peer_.displayName()), 14, QFont::DemiBold)),
      chip_(new HelperStatusChip(qt(helperLocalized("已配对")), "checkmark.shield.fill",
                                 HelperUIStatusTone::ready)) {
  const QString id = qt(peer_.id.text(LetterCase::upper));
  const QString shortID = qt(peer_.shortID());
  revokeButton_->setSymbol("minus.circle");
  revokeButton_->setObjectName(id);
  setLiteralToolTip(*nameLabel_, nameLabel_->text());
  setObjectName("helperDevice-" + id);
  setAccessibleName(
      qt(helperLocalized("iPhone %@，已配对。设备 ID %@。连接状态以 iPhone 检查结果为准。",
                         {shortID.toStdString(), id.toStdString()})));

  auto* column = new QVBoxLayout;
  column->setSpacing(3);
  column->addWidget(nameLabel_);
  column->addWidget(chip_, 0, Qt::AlignLeft);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(10, 7, 10, 10);
  row->setSpacing(10);
  row->addWidget(symbolTile_, 0, Qt::AlignVCenter);
  row->addLayout(column, 1);
  row->addWidget(revokeButton_, 0, Qt::AlignVCenter);
}

void HelperDeviceCardView::apply(bool revoking, bool globallyRevoking) {
  const bool enabled = !(revoking || globallyRevoking);
  if (revokeButton_->isEnabled() != enabled) revokeButton_->setEnabled(enabled);
  if (enabled)
    chip_->apply(qt(helperLocalized("已配对")), "checkmark.shield.fill", HelperUIStatusTone::ready);
  else if (revoking)
    chip_->apply(qt(helperLocalized("正在解除…")), "hourglass", HelperUIStatusTone::progress);
  else
    chip_->apply(qt(helperLocalized("正在解除…")), "checkmark.shield.fill",
                 HelperUIStatusTone::ready);
}

}  // namespace zavo
