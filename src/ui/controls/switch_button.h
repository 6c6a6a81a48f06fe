// An on/off switch drawn in the palette's colours, with a third, mixed look for a state that
// waits on someone else. Space or a click toggles it; its owner decides what it then shows. Main
// thread.
#pragma once

#include <QAbstractButton>

namespace zavo {

class HelperSwitch : public QAbstractButton {
 public:
  explicit HelperSwitch(const QString& accessibleName);

  Qt::CheckState state() const { return state_; }
  void setState(Qt::CheckState state);

  QSize sizeHint() const override { return {38, 22}; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;
  void nextCheckState() override;

 private:
  Qt::CheckState state_ = Qt::Unchecked;
  bool settingState_ = false;
};

}  // namespace zavo
