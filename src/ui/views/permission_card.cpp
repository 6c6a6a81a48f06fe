#include "ui/views/permission_card.h"

#include <QApplication>
#include <QDrag>
#include <QEvent>
#include <QHBoxLayout>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <cmath>

#include "ui/controls/accessible_roles.h"
#include "ui/controls/palette.h"
#include "ui/controls/symbols.h"
#include "ui/model/texts.h"
#include "ui/views/view_kit.h"

namespace zavo {
namespace {

constexpr int dragDistance = 4;

// Leaves room on the left for the permission's symbol and the status icon, which the card paints.
constexpr int symbolColumn = 30;

}  // namespace

HelperPermissionCard::HelperPermissionCard(const QString& title, const QString& detail,
                                           std::string symbolName, const QString& identifierKey,
                                           const QUrl& applicationURL, std::function<void()> action)
    : symbolName_(std::move(symbolName)),
      statusLabel_(
          new HelperLabel(localized("状态读取中…"), 12, QFont::Normal, HelperColour::inkSecondary)),
      actionButton_(new QPushButton(localized("打开设置"))),
      action_(std::move(action)) {
  if (applicationURL.isLocalFile() && applicationURL.fileName().endsWith(".app", Qt::CaseSensitive))
    applicationURL_ = applicationURL;
  const QString key = identifierKey.isEmpty() ? title : identifierKey;
  setObjectName("helperPermissionCard." + key);
  actionButton_->setObjectName("helperPermission." + key);
  actionButton_->setAccessibleName(qt(helperLocalized("打开%@设置", {title.toStdString()})));
  actionButton_->setAutoDefault(false);
  exposeAsGroup(*this);
  setAccessibleName(qt(helperLocalized("权限卡片：%@", {title.toStdString()})));
  const QString help = localized("点击打开设置；拖动此卡片将 Vantile助手添加到权限列表");
  setLiteralToolTip(*this, help);
  setAccessibleDescription(help);
  setMinimumWidth(240);
  setMinimumHeight(88);
  setCursor(Qt::PointingHandCursor);

  auto* titleLabel = new HelperLabel(title, 13, QFont::DemiBold);
  auto* detailLabel = new HelperLabel(detail, 12, QFont::Normal, HelperColour::inkSecondary);
  for (HelperLabel* label : {titleLabel, detailLabel, statusLabel_}) {
    label->setTextInteractionFlags(Qt::NoTextInteraction);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
  }
  auto* statusRow = new QHBoxLayout;
  statusRow->setContentsMargins(18, 0, 0, 0);
  statusRow->addWidget(statusLabel_, 1);
  auto* text = column(3, {titleLabel, detailLabel});
  text->addLayout(statusRow);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(10 + symbolColumn, 9, 10, 9);
  row->setSpacing(8);
  row->addLayout(text, 1);
  row->addWidget(actionButton_, 0, Qt::AlignVCenter);
  QObject::connect(actionButton_, &QPushButton::clicked, this, [this] {
    if (action_) action_();
  });
}

void HelperPermissionCard::apply(const QString& status, bool granted, const QString& actionTitle) {
  applied_ = true;
  granted_ = granted;
  statusLabel_->setTextIfChanged(granted ? localized("已授权") : status);
  // Qt announces every setting, equal or not, and the guide applies the cards every second.
  if (statusLabel_->accessibleDescription() != statusLabel_->text())
    statusLabel_->setAccessibleDescription(statusLabel_->text());
  if (actionButton_->text() != actionTitle)
    actionButton_->setText(QString(actionTitle).replace('&', "&&"));
  statusLabel_->setColour(granted ? HelperColour::ready : HelperColour::attention);
  statusSymbol_ = granted ? "checkmark.seal.fill" : "exclamationmark.circle.fill";
  update();
}

void HelperPermissionCard::changeEvent(QEvent* event) {
  QFrame::changeEvent(event);
  if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange)
    update();
}

void HelperPermissionCard::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  QPainterPath shape;
  shape.addRoundedRect(r, 10, 10);
  painter.fillPath(shape, colour(HelperColour::cardTop));
  const QColor border =
      !applied_ ? colour(HelperColour::cardBorder)
                : colour(granted_ ? HelperColour::ready : HelperColour::attention, 0.45);
  painter.setPen(QPen(border, 1));
  painter.drawPath(shape);
  drawSymbol(painter, QRectF(10, height() / 2.0 - 11, 22, 22), symbolName_,
             colour(HelperColour::accent), 22);
  if (!statusSymbol_.empty()) {
    const QPoint at = statusLabel_->mapTo(this, QPoint(0, 0));
    drawSymbol(painter, QRectF(at.x() - 18, at.y() + statusLabel_->height() / 2.0 - 7, 14, 14),
               statusSymbol_, colour(granted_ ? HelperColour::ready : HelperColour::attention), 14);
  }
}

void HelperPermissionCard::mousePressEvent(QMouseEvent* event) {
  dragging_ = false;
  pressPoint_ = event->position().toPoint();
}

void HelperPermissionCard::mouseMoveEvent(QMouseEvent* event) {
  if (dragging_ || !pressPoint_) return;
  const QPointF moved = event->position() - *pressPoint_;
  if (std::hypot(moved.x(), moved.y()) < dragDistance) return;
  if (!applicationURL_) return;
  dragging_ = true;
  auto* data = new QMimeData;
  data->setUrls({*applicationURL_});
  auto* drag = new QDrag(this);
  drag->setMimeData(data);
  drag->exec(Qt::CopyAction | Qt::LinkAction);
  pressPoint_.reset();
  dragging_ = false;
}

void HelperPermissionCard::mouseReleaseEvent(QMouseEvent*) {
  const bool click = pressPoint_ && !dragging_;
  pressPoint_.reset();
  if (click && action_) action_();
}

}  // namespace zavo
