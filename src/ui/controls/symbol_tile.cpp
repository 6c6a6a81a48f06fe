#include "ui/controls/symbol_tile.h"

#include <QPainter>
#include <QPainterPath>
#include <cmath>

#include "ui/controls/palette.h"
#include "ui/controls/symbols.h"

namespace zavo {

HelperSymbolTile::HelperSymbolTile(std::string symbolName, HelperUIStatusTone tone, double side,
                                   double radius)
    : symbolName_(std::move(symbolName)), tone_(tone), side_(side), radius_(radius) {
  const int length = static_cast<int>(std::lround(side));
  setFixedSize(length, length);
}

void HelperSymbolTile::apply(const HelperUIStatusVisual& visual) {
  if (visual.symbolName == symbolName_ && visual.tone == tone_) return;
  symbolName_ = visual.symbolName;
  tone_ = visual.tone;
  update();
}

void HelperSymbolTile::paintEvent(QPaintEvent*) {
  ++paints_;
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QColor tint = colour(toneColour(tone_));
  const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  QPainterPath path;
  path.addRoundedRect(r, radius_, radius_);
  QColor fill = tint;
  fill.setAlphaF(0.12f);
  painter.fillPath(path, fill);
  QColor stroke = tint;
  stroke.setAlphaF(0.30f);
  painter.setPen(QPen(stroke, 0.8));
  painter.drawPath(path);
  drawSymbol(painter, rect(), symbolName_, tint, side_ * 0.6);
}

HelperStatusChip::HelperStatusChip(QString text, std::string symbolName, HelperUIStatusTone tone)
    : text_(std::move(text)), symbolName_(std::move(symbolName)), tone_(tone) {
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QFont HelperStatusChip::textFont() const {
  QFont font = this->font();
  font.setPointSizeF(11.5);
  font.setWeight(QFont::Medium);
  return font;
}

void HelperStatusChip::apply(const QString& text, std::string symbolName, HelperUIStatusTone tone) {
  if (text == text_ && symbolName == symbolName_ && tone == tone_) return;
  text_ = text;
  symbolName_ = std::move(symbolName);
  tone_ = tone;
  updateGeometry();
  update();
}

QSize HelperStatusChip::sizeHint() const {
  return {static_cast<int>(std::ceil(QFontMetricsF(textFont()).horizontalAdvance(text_))) + 30, 22};
}

void HelperStatusChip::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QColor tint = colour(toneColour(tone_));
  const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  QPainterPath capsule;
  capsule.addRoundedRect(r, r.height() / 2, r.height() / 2);
  QColor fill = tint;
  fill.setAlphaF(0.12f);
  painter.fillPath(capsule, fill);
  QColor stroke = tint;
  stroke.setAlphaF(0.28f);
  painter.setPen(QPen(stroke, 0.7));
  painter.drawPath(capsule);
  drawSymbol(painter, QRectF(r.left() + 6, r.center().y() - 6, 12, 12), symbolName_, tint, 12);
  painter.setFont(textFont());
  painter.setPen(tint);
  painter.drawText(QRectF(r.left() + 21, r.top(), std::max(0.0, r.width() - 26), r.height()),
                   Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, text_);
}

}  // namespace zavo
