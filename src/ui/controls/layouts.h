// The two containers that let the windows adapt to their width: a row of buttons that wraps onto
// further rows, and a pair of views that stands side by side once there is room. Main thread.
#pragma once

#include <QBoxLayout>
#include <QWidget>
#include <vector>

namespace zavo {

// Places the visible buttons left to right, each at least 74 and at most the row wide, and
// reports the height that the rows need for a width.
class HelperButtonFlowView : public QWidget {
 public:
  HelperButtonFlowView(std::vector<QWidget*> buttons, int spacing);

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // Lays out for `width` and returns the height; moves the buttons only when `place`.
  int arrange(int width, bool place) const;

  std::vector<QWidget*> buttons_;
  int spacing_;
};

// Stacks `second` under `first`, and puts them side by side with equal widths while it is at
// least 680 wide and both are shown.
class HelperAdaptivePairView : public QWidget {
 public:
  static constexpr int sideBySideWidth = 680;

  HelperAdaptivePairView(QWidget* first, QWidget* second, int spacing);

  bool isHorizontal() const { return layout_->direction() == QBoxLayout::LeftToRight; }

 protected:
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void updateOrientation();

  QWidget* first_;
  QWidget* second_;
  QBoxLayout* layout_;
};

}  // namespace zavo
