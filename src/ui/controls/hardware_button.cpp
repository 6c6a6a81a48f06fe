#include "ui/controls/hardware_button.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

#include "ui/controls/palette.h"
#include "ui/controls/symbols.h"
#include "ui/controls/text.h"

namespace zavo {
namespace {

HelperColour tint(HelperHardwareButton::Kind kind) {
  switch (kind) {
    case HelperHardwareButton::Kind::primary: return HelperColour::accent;
    case HelperHardwareButton::Kind::secondary: return HelperColour::ink;
    case HelperHardwareButton::Kind::destructive: break;
  }
  return HelperColour::danger;
}

QString withoutMnemonic(QString text) { return text.replace('&', "&&"); }

}  // namespace

HelperHardwareButton::HelperHardwareButton(const QString& title, Kind kind, bool compact)
    : kind_(kind), compact_(compact) {
  setFocusPolicy(Qt::StrongFocus);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  setTitle(title);
}

QFont HelperHardwareButton::titleFont() const {
  QFont font = this->font();
  font.setPointSizeF(compact_ ? 12 : 12.5);
  font.setWeight(kind_ == Kind::primary ? QFont::DemiBold : QFont::Medium);
  return font;
}

void HelperHardwareButton::setTitle(const QString& title) {
  if (title == title_ && !title.isEmpty()) return;
  title_ = title;
  setText(withoutMnemonic(title));
  setAccessibleName(title);
  setLiteralToolTip(*this, title);
  updateGeometry();
  update();
}

void HelperHardwareButton::setKind(Kind kind) {
  if (kind == kind_) return;
  kind_ = kind;
  updateGeometry();
  update();
}

void HelperHardwareButton::setSymbol(std::string symbolName) {
  if (symbolName == symbol_) return;
  symbol_ = std::move(symbolName);
  updateGeometry();
  update();
}

QSize HelperHardwareButton::sizeHint() const {
  const double titleWidth = QFontMetricsF(titleFont()).horizontalAdvance(title_);
  const double imageExtra = symbol_.empty() ? 0 : (compact_ ? 18 : 20);
  const int minimum = compact_ || kind_ == Kind::primary ? 108 : 74;
  const int width = std::max(minimum, static_cast<int>(std::ceil(titleWidth + imageExtra + 30)));
  return {width, compact_ ? 28 : 30};
}

QSize HelperHardwareButton::minimumSizeHint() const { return {74, compact_ ? 28 : 30}; }

void HelperHardwareButton::changeEvent(QEvent* event) {
  QAbstractButton::changeEvent(event);
  if (event->type() == QEvent::EnabledChange || event->type() == QEvent::PaletteChange ||
      event->type() == QEvent::ApplicationPaletteChange)
    update();
}

void HelperHardwareButton::paintEvent(QPaintEvent*) {
  ++paints_;
  if (width() <= 1 || height() <= 1) return;
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setOpacity(isEnabled() ? 1.0 : 0.86);

  const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  const double radius = compact_ ? 9 : 11;
  QPainterPath body;
  body.addRoundedRect(r, radius, radius);

  const bool pressed = isDown();
  QLinearGradient gradient(r.topLeft(), r.bottomLeft());
  gradient.setColorAt(0, colour(pressed ? HelperColour::buttonBottom : HelperColour::buttonTop));
  gradient.setColorAt(1, colour(pressed ? HelperColour::buttonTop : HelperColour::buttonBottom));
  painter.fillPath(body, gradient);

  if (kind_ != Kind::primary) {
    const QColor line = kind_ == Kind::destructive ? colour(HelperColour::danger, 0.18)
                                                   : colour(HelperColour::buttonTopHighlight);
    painter.setPen(QPen(line, 1));
    painter.drawLine(QPointF(r.left() + radius, r.top() + 0.75),
                     QPointF(r.right() - radius, r.top() + 0.75));
  }
  const QColor outline = kind_ == Kind::primary       ? colour(HelperColour::accent, 0.72)
                         : kind_ == Kind::destructive ? colour(HelperColour::danger)
                                                      : colour(HelperColour::buttonBorder);
  // A whole pixel wide, so that the outline keeps its colour on screen.
  painter.setPen(QPen(outline, 1));
  painter.drawPath(body);

  QColor ink = colour(tint(kind_));
  ink.setAlphaF(isEnabled() ? 1.0f : 0.42f);
  const QFont font = titleFont();
  const QFontMetricsF metrics(font);
  const double titleWidth = metrics.horizontalAdvance(title_);
  const bool hasIcon = glyphFor(symbol_).has_value();
  const double iconSide = hasIcon ? (compact_ ? 15 : 16) : 0;
  const double gap = hasIcon ? 5 : 0;
  const double available = std::max(0.0, r.width() - 18 - iconSide - gap);
  const double shown = std::min(titleWidth, available);
  const double x0 = r.center().x() - (gap + iconSide + shown) / 2;
  if (hasIcon)
    drawSymbol(painter, QRectF(x0, r.center().y() - iconSide / 2, iconSide, iconSide), symbol_, ink,
               compact_ ? 14 : 15);
  painter.setFont(font);
  painter.setPen(ink);
  const QRectF titleBox(x0 + iconSide + gap, r.top(), std::ceil(shown) + 2, r.height());
  painter.drawText(titleBox, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
                   metrics.elidedText(title_, Qt::ElideRight, titleBox.width()));

  if (hasFocus()) {
    painter.setOpacity(1);
    painter.setPen(QPen(colour(HelperColour::accent, 0.85), 2));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(r.adjusted(1, 1, -1, -1), radius - 1, radius - 1);
  }
}

}  // namespace zavo
