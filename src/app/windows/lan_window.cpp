#include "app/windows/lan_window.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>

#include "ui/controls/text.h"
#include "ui/model/texts.h"

namespace zavo {

namespace {
// What the panel of the desktop usually takes off the screen's height.
constexpr int panelAllowance = 32;
}  // namespace

HelperLANWindow::HelperLANWindow(HelperLANSetupView::Callbacks callbacks,
                                 std::function<void()> closing)
    : view_(new HelperLANSetupView(std::move(callbacks))), closing_(std::move(closing)) {
  setWindowTitle(qt(helperLocalized("Vantile助手 · 局域网增强")));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(view_);
  setMinimumSize(smallest);
  QSize size = largest;
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect visible = screen->availableGeometry();
    size = size.boundedTo(QSize(visible.width(), visible.height() - panelAllowance));
    resize(size);
    move(visible.center() - rect().center());
  } else {
    resize(size);
  }
}

void HelperLANWindow::present() {
  show();
  raise();
  activateWindow();
}

void HelperLANWindow::closeEvent(QCloseEvent* event) {
  QWidget::closeEvent(event);
  if (event->isAccepted() && closing_) closing_();
}

}  // namespace zavo
