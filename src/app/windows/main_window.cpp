#include "app/windows/main_window.h"

#include <QCloseEvent>

namespace zavo {

void HelperMainWindow::closeEvent(QCloseEvent* event) {
  if (terminating) return QMainWindow::closeEvent(event);
  event->ignore();
  hide();
  if (hiding) hiding();
}

}  // namespace zavo
