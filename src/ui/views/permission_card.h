// One privacy permission on the guide's permissions step: its name, a sentence, a live status line
// and a button. A click anywhere on the card opens the permission's settings; dragging it by 4 or
// more carries the application, for dropping into a permission list. Main thread.
#pragma once

#include <QFrame>
#include <QPoint>
#include <QPushButton>
#include <QUrl>
#include <functional>
#include <optional>

#include "ui/controls/text.h"

namespace zavo {

class HelperPermissionCard : public QFrame {
 public:
  // `applicationURL` is kept only when it is a file URL of an application bundle (".app").
  HelperPermissionCard(const QString& title, const QString& detail, std::string symbolName,
                       const QString& identifierKey, const QUrl& applicationURL,
                       std::function<void()> action);

  void apply(const QString& status, bool granted, const QString& actionTitle);

  QPushButton& actionButton() { return *actionButton_; }
  const HelperLabel& statusLabel() const { return *statusLabel_; }
  bool granted() const { return granted_; }
  bool canDrag() const { return applicationURL_.has_value(); }

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  std::string symbolName_;
  std::string statusSymbol_;
  HelperLabel* statusLabel_;
  QPushButton* actionButton_;
  std::function<void()> action_;
  std::optional<QUrl> applicationURL_;
  std::optional<QPoint> pressPoint_;
  bool dragging_ = false;
  bool granted_ = false;
  bool applied_ = false;
};

}  // namespace zavo
