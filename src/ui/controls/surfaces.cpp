#include "ui/controls/surfaces.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>

#include "ui/controls/accessible_roles.h"
#include "ui/controls/palette.h"

namespace zavo {

void HelperSurface::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange)
    update();
}

void HelperHomeBackgroundView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  QLinearGradient gradient(0, 0, 0, height());
  gradient.setColorAt(0, colour(HelperColour::metalTop));
  gradient.setColorAt(1, colour(HelperColour::metalBottom));
  painter.fillRect(rect(), gradient);
}

HelperInsetCard::HelperInsetCard() {
  exposeAsGroup(*this);
  setAccessibleName({});
}

void HelperInsetCard::setNestedStyle() {
  if (nested_) return;
  nested_ = true;
  defaultNestedBorder_ = true;
  update();
}

void HelperInsetCard::setAccentBorder(std::optional<QColor> colour) {
  defaultNestedBorder_ = false;
  if (colour == accentBorder_) return;
  accentBorder_ = colour;
  update();
}

void HelperInsetCard::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const double radius = nested_ ? 11 : 14;
  // The shadow falls inside the bounds, below the card, so that no layout has to leave room.
  const double drop = nested_ ? 1.5 : 3;
  const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5 - drop);
  for (int layer = 1; layer <= 3; ++layer) {
    QPainterPath shadow;
    const double spread = layer * drop / 3;
    shadow.addRoundedRect(r.translated(0, spread).adjusted(-0.5, 0, 0.5, 0), radius, radius);
    painter.fillPath(shadow, QColor(0, 0, 0, nested_ ? 8 : 16));
  }

  QPainterPath body;
  body.addRoundedRect(r, radius, radius);
  QLinearGradient gradient(r.topLeft(), r.bottomLeft());
  gradient.setColorAt(0, colour(nested_ ? HelperColour::nestedTop : HelperColour::cardTop));
  gradient.setColorAt(1, colour(nested_ ? HelperColour::nestedBottom : HelperColour::cardBottom));
  painter.fillPath(body, gradient);

  painter.setPen(QPen(colour(HelperColour::cardHighlight), 1));
  painter.drawLine(QPointF(r.left() + radius, r.top() + 0.75),
                   QPointF(r.right() - radius, r.top() + 0.75));

  const std::optional<QColor> border =
      defaultNestedBorder_ ? std::optional(colour(HelperColour::accent, 0.34)) : accentBorder_;
  painter.setPen(QPen(border ? *border : colour(HelperColour::cardBorder), border ? 1.2 : 0.8));
  painter.drawPath(body);
}

HelperDividerView::HelperDividerView() {
  setFixedHeight(1);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void HelperDividerView::paintEvent(QPaintEvent*) {
  QPainter(this).fillRect(QRectF(0, 0, width(), 1), colour(HelperColour::divider));
}

}  // namespace zavo
