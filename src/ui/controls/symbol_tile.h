// A small rounded tile that shows a symbol tinted by a status tone, and the capsule chip with a
// symbol and a short text. Neither is an accessibility element of its own: the label beside it
// speaks. Main thread.
#pragma once

#include <QString>
#include <string>

#include "ui/controls/surfaces.h"
#include "ui/model/snapshot.h"

namespace zavo {

class HelperSymbolTile : public HelperSurface {
 public:
  HelperSymbolTile(std::string symbolName, HelperUIStatusTone tone, double side, double radius);

  // Repaints only on a change.
  void apply(const HelperUIStatusVisual& visual);
  HelperUIStatusVisual visual() const { return {tone_, symbolName_}; }
  int paintCount() const { return paints_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::string symbolName_;
  HelperUIStatusTone tone_;
  double side_;
  double radius_;
  int paints_ = 0;
};

class HelperStatusChip : public HelperSurface {
 public:
  HelperStatusChip(QString text, std::string symbolName, HelperUIStatusTone tone);

  void apply(const QString& text, std::string symbolName, HelperUIStatusTone tone);
  const QString& text() const { return text_; }
  const std::string& symbolName() const { return symbolName_; }
  HelperUIStatusTone tone() const { return tone_; }

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QFont textFont() const;

  QString text_;
  std::string symbolName_;
  HelperUIStatusTone tone_;
};

}  // namespace zavo
