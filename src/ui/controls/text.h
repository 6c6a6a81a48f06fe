// Qt reads labels and tool tips as rich text when they look like it, and takes "&" in a button as
// a mnemonic. Every text here goes through these, so that a name a peer chose is shown as it is.
// Main thread.
#pragma once

#include <QLabel>
#include <QString>
#include <string_view>
#include <utility>
#include <vector>

#include "ui/controls/palette.h"

class QWidget;

namespace zavo {

inline QString qt(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// A tool tip that shows `text` literally, or none for an empty text. What a screen reader hears of
// it is plain text too.
void setLiteralToolTip(QWidget& widget, const QString& text);

// A wrapping, selectable, never editable label in plain text whose colour is a palette colour and
// follows the application's palette.
class HelperLabel : public QLabel {
 public:
  HelperLabel(const QString& text, double pointSize, QFont::Weight weight,
              HelperColour colour = HelperColour::ink);

  void setColour(HelperColour colour);
  void setColourValue(const QColor& colour);
  // Writes only a changed text.
  void setTextIfChanged(const QString& text);
  // One line that keeps the start and the end of a long text and drops its middle.
  void setElidedInTheMiddle();

  QSize minimumSizeHint() const override;
  // Remembered per width until the text or the font changes: a layout pass asks many times.
  int heightForWidth(int width) const override;

 protected:
  void changeEvent(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void applyColour();

  HelperColour colour_;
  std::optional<QColor> fixed_;
  bool applying_ = false;
  bool elided_ = false;
  mutable std::vector<std::pair<int, int>> heights_;
};

}  // namespace zavo
