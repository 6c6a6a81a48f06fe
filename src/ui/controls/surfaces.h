// The drawn surfaces that the windows are made of: the window background, the raised card and the
// hairline divider. Each repaints itself when the application's palette changes. Main thread.
#pragma once

#include <QColor>
#include <QWidget>
#include <optional>

namespace zavo {

// Repaints on a change of the application's palette.
class HelperSurface : public QWidget {
 protected:
  void changeEvent(QEvent* event) override;
};

class HelperHomeBackgroundView : public HelperSurface {
 protected:
  void paintEvent(QPaintEvent* event) override;
};

// A rounded card with a gradient, a top highlight, an outline and a soft shadow; the caller gives
// it a layout. Nested cards are lighter and outlined in the accent colour.
class HelperInsetCard : public HelperSurface {
 public:
  HelperInsetCard();

  bool isNested() const { return nested_; }
  // Once; a nested card stays nested.
  void setNestedStyle();
  // An outline colour in place of the card border; absent for the plain border. The colour's role
  // follows the palette when given as a tone colour by the caller on every apply.
  void setAccentBorder(std::optional<QColor> colour);
  const std::optional<QColor>& accentBorder() const { return accentBorder_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  bool nested_ = false;
  std::optional<QColor> accentBorder_;
  bool defaultNestedBorder_ = false;
};

class HelperDividerView : public HelperSurface {
 public:
  HelperDividerView();

 protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace zavo
