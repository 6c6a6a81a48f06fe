// The drawn push button of every window: a metal gradient, an outline by kind, an optional symbol
// before the title, and a focus ring while it has the keyboard. Space presses it; it has no key
// equivalent of its own. Main thread.
#pragma once

#include <QAbstractButton>
#include <string>

namespace zavo {

class HelperHardwareButton : public QAbstractButton {
 public:
  enum class Kind { primary, secondary, destructive };

  HelperHardwareButton(const QString& title, Kind kind, bool compact = false);

  QString title() const { return title_; }
  // Also the tool tip and the accessible name, both shown literally.
  void setTitle(const QString& title);
  Kind kind() const { return kind_; }
  // Restyles only on a change.
  void setKind(Kind kind);
  // A symbol of the glyph table, drawn before the title; empty for none.
  void setSymbol(std::string symbolName);
  const std::string& symbol() const { return symbol_; }
  // Counts the paints, so that tests and benchmarks can see what an update redrew.
  int paintCount() const { return paints_; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  QFont titleFont() const;

  QString title_;
  Kind kind_;
  bool compact_;
  std::string symbol_;
  int paints_ = 0;
};

}  // namespace zavo
