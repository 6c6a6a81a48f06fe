#include "ui/controls/text.h"

#include <QEvent>
#include <QPainter>
#include <QTextDocument>

namespace zavo {

void setLiteralToolTip(QWidget& widget, const QString& text) {
  // A tip that does not look like markup is shown as it is. One that does is escaped and marked
  // as rich text, so that it too can only come out as written.
  const bool markedUp = Qt::mightBeRichText(text);
  const QString tip = markedUp ? "<qt>" + text.toHtmlEscaped() + "</qt>" : text;
  if (widget.toolTip() != tip) widget.setToolTip(tip);
  // A screen reader hears the tip as the description when there is no other, and hears it as it
  // stands: the marked-up form gets its plain text as the description, unless the widget has a
  // description of its own.
  static constexpr char owned[] = "helperDescriptionFromTip";
  const QString description = widget.accessibleDescription();
  const bool ours = description.isEmpty() || description == widget.property(owned).toString();
  if (!ours) return;
  const QString wanted = markedUp ? text : QString();
  if (description != wanted) widget.setAccessibleDescription(wanted);
  widget.setProperty(owned, wanted);
}

HelperLabel::HelperLabel(const QString& text, double pointSize, QFont::Weight weight,
                         HelperColour colour)
    : QLabel(), colour_(colour) {
  setTextFormat(Qt::PlainText);
  setText(text);
  setWordWrap(true);
  setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  setFocusPolicy(Qt::NoFocus);
  QFont font = this->font();
  font.setPointSizeF(pointSize);
  font.setWeight(weight);
  setFont(font);
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
  applyColour();
}

void HelperLabel::setColour(HelperColour colour) {
  if (colour_ == colour && !fixed_) return;
  colour_ = colour;
  fixed_.reset();
  applyColour();
}

void HelperLabel::setColourValue(const QColor& colour) {
  fixed_ = colour;
  applyColour();
}

void HelperLabel::setTextIfChanged(const QString& text) {
  if (this->text() == text) return;
  heights_.clear();
  setText(text);
}

int HelperLabel::heightForWidth(int width) const {
  for (const auto& [known, height] : heights_)
    if (known == width) return height;
  const int height = QLabel::heightForWidth(width);
  if (heights_.size() >= 8) heights_.erase(heights_.begin());
  heights_.emplace_back(width, height);
  return height;
}

void HelperLabel::setElidedInTheMiddle() {
  elided_ = true;
  heights_.clear();
  setWordWrap(false);
  setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
  updateGeometry();
}

QSize HelperLabel::minimumSizeHint() const {
  if (!elided_) return QLabel::minimumSizeHint();
  return {0, QLabel::minimumSizeHint().height()};
}

void HelperLabel::paintEvent(QPaintEvent* event) {
  if (!elided_) return QLabel::paintEvent(event);
  QPainter painter(this);
  painter.setPen(palette().color(QPalette::WindowText));
  const QRect box = contentsRect();
  painter.drawText(box, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                   fontMetrics().elidedText(text(), Qt::ElideMiddle, box.width()));
}

void HelperLabel::changeEvent(QEvent* event) {
  QLabel::changeEvent(event);
  if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) heights_.clear();
  if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange)
    applyColour();
}

void HelperLabel::applyColour() {
  if (applying_) return;
  applying_ = true;
  QPalette palette = this->palette();
  const QColor wanted = fixed_ ? *fixed_ : colour(colour_);
  if (palette.color(QPalette::WindowText) != wanted) {
    palette.setColor(QPalette::WindowText, wanted);
    palette.setColor(QPalette::Text, wanted);
    setPalette(palette);
  }
  applying_ = false;
}

}  // namespace zavo
