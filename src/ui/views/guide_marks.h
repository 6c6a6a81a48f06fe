// The two small drawn marks of the setup guide: the row of step segments and the numbered badge
// in front of each bullet. Main thread.
#pragma once

#include "ui/controls/surfaces.h"

namespace zavo {

class HelperGuideStepper : public HelperSurface {
 public:
  explicit HelperGuideStepper(int count);

  int count() const { return count_; }
  int current() const { return current_; }
  void setCurrent(int current);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  // "2/4" on the second of four steps, for a screen reader.
  void describe();

  int count_;
  int current_ = 0;
};

class HelperGuideNumberBadge : public HelperSurface {
 public:
  explicit HelperGuideNumberBadge(int number);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  int number_;
};

}  // namespace zavo
