#include "ui/views/guide_marks.h"

#include <QPainter>
#include <QPainterPath>

#include "ui/controls/palette.h"

namespace zavo {

HelperGuideStepper::HelperGuideStepper(int count) : count_(count) {
  setFixedSize(count * 22 + (count - 1) * 5, 6);
  describe();
}

void HelperGuideStepper::setCurrent(int current) {
  if (current == current_) return;
  current_ = current;
  describe();
  update();
}

void HelperGuideStepper::describe() {
  setAccessibleDescription(QString::number(current_ + 1) + '/' + QString::number(count_));
}

void HelperGuideStepper::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  for (int i = 0; i < count_; ++i) {
    QPainterPath segment;
    segment.addRoundedRect(QRectF(i * 27, 0, 22, 6), 3, 3);
    const QColor fill = i > current_    ? colour(HelperColour::inkTertiary, 0.25)
                        : i == current_ ? colour(HelperColour::accent)
                                        : colour(HelperColour::accent, 0.45);
    painter.fillPath(segment, fill);
  }
}

HelperGuideNumberBadge::HelperGuideNumberBadge(int number) : number_(number) {
  setFixedSize(20, 20);
}

void HelperGuideNumberBadge::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF oval = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  painter.setBrush(colour(HelperColour::accent, 0.12));
  painter.setPen(QPen(colour(HelperColour::accent, 0.35), 0.8));
  painter.drawEllipse(oval);
  QFont font = this->font();
  font.setPointSizeF(11);
  font.setWeight(QFont::DemiBold);
  font.setStyleHint(QFont::Monospace);
  painter.setFont(font);
  painter.setPen(colour(HelperColour::accent));
  painter.drawText(rect(), Qt::AlignCenter, QString::number(number_));
}

}  // namespace zavo
