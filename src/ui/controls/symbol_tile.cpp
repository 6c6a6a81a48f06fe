#include "ui/controls/symbol_tile.h"

#include <QPainter>
#include <QPainterPath>
#include <cmath>

#include "ui/controls/palette.h"
#include "ui/controls/symbols.h"

namespace zavo {
namespace {

// The tinted body of a tile or a chip: a faint fill and a slightly stronger outline.
void drawTinted(QPainter& painter, const QPainterPath& shape, const QColor& tint, float fillAlpha,
                float strokeAlpha, double strokeWidth) {
  QColor fill = tint;
  fill.setAlphaF(fillAlpha);
  painter.fillPath(shape, fill);
  QColor stroke = tint;
  stroke.setAlphaF(strokeAlpha);
  painter.setPen(QPen(stroke, strokeWidth));
  painter.drawPath(shape);
}

}  // namespace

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
  drawTinted(painter, path, tint, 0.12f, 0.30f, 0.8);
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
  drawTinted(painter, capsule, tint, 0.12f, 0.28f, 0.7);
  drawSymbol(painter, QRectF(r.left() + 6, r.center().y() - 6, 12, 12), symbolName_, tint, 12);
  painter.setFont(textFont());
  painter.setPen(tint);
  painter.drawText(QRectF(r.left() + 21, r.top(), std::max(0.0, r.width() - 26), r.height()),
                   Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, text_);
}

}  // namespace zavo
