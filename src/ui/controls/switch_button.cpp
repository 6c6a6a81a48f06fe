#include "ui/controls/switch_button.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>

#include "ui/controls/palette.h"

namespace zavo {

HelperSwitch::HelperSwitch(const QString& accessibleName) {
  setCheckable(true);
  setAccessibleName(accessibleName);
  setFocusPolicy(Qt::StrongFocus);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  // A screen reader toggles a checkable button without clicking it. For the user that is a click
  // all the same, so the owner hears of it as one, and the switch keeps showing what the owner
  // last set.
  connect(this, &QAbstractButton::toggled, this, [this] {
    if (settingState_) return;
    setState(state_);
    emit clicked(isChecked());
  });
}

void HelperSwitch::setState(Qt::CheckState state) {
  if (state == state_ && isChecked() == (state == Qt::Checked)) return;
  state_ = state;
  settingState_ = true;
  setChecked(state == Qt::Checked);
  settingState_ = false;
  update();
}

void HelperSwitch::nextCheckState() {
  setState(state_ == Qt::Checked ? Qt::Unchecked : Qt::Checked);
}

void HelperSwitch::changeEvent(QEvent* event) {
  QAbstractButton::changeEvent(event);
  if (event->type() == QEvent::EnabledChange || event->type() == QEvent::PaletteChange ||
      event->type() == QEvent::ApplicationPaletteChange)
    update();
}

void HelperSwitch::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setOpacity(isEnabled() ? 1.0 : 0.5);
  const QRectF track = QRectF(rect()).adjusted(2.5, 2.5, -2.5, -2.5);
  const double radius = track.height() / 2;
  QPainterPath pill;
  pill.addRoundedRect(track, radius, radius);
  const QColor fill = state_ == Qt::Checked            ? colour(HelperColour::accent)
                      : state_ == Qt::PartiallyChecked ? colour(HelperColour::attention, 0.8)
                                                       : colour(HelperColour::inkTertiary, 0.35);
  painter.fillPath(pill, fill);
  painter.setPen(QPen(colour(HelperColour::buttonBorder), 1));
  painter.drawPath(pill);

  const double knob = track.height() - 4;
  const double left = track.left() + 2;
  const double right = track.right() - 2 - knob;
  const double x = state_ == Qt::Checked            ? right
                   : state_ == Qt::PartiallyChecked ? (left + right) / 2
                                                    : left;
  QLinearGradient shine(0, track.top(), 0, track.bottom());
  shine.setColorAt(0, colour(HelperColour::buttonTop, false));
  shine.setColorAt(1, colour(HelperColour::buttonBottom, false));
  painter.setBrush(shine);
  painter.setPen(QPen(QColor(0, 0, 0, 60), 0.6));
  painter.drawEllipse(QRectF(x, track.top() + 2, knob, knob));

  if (hasFocus()) {
    painter.setOpacity(1);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(colour(HelperColour::accent, 0.85), 2));
    painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), radius + 1.5, radius + 1.5);
  }
}

}  // namespace zavo
