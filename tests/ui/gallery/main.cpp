// Shows the windows with sample data, for looking at them and for screenshots. Not shipped.
//
//   ui_gallery WINDOW [--dark | --desktop-palette] [--size WxH] [--screenshot FILE] [--several]
//
// WINDOW is lan-PHASE (off, absent, unavailable, ready, scannable, awaitingConfirmation,
// committed), home-PAGE (connection, files, settings, pending), guide-STEP (0 to 3) or an alert
// (revoke-all, revoke-peer).
#include <QApplication>
#include <QScreen>
#include <QTimer>
#include <QWindow>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>

#include "appearance.h"
#include "gallery_windows.h"
#include "platform/linux/x_connection.h"
#include "ui/controls/scroll_area_accessibility.h"
#include "ui/controls/system_controls.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr,
                 "usage: ui_gallery WINDOW [--dark] [--size WxH] [--screenshot FILE] [--several]\n"
                 "       [--desktop-palette]\n");
    return 64;
  }
  // Without a display Qt aborts with advice to reinstall it; say what is missing instead. A
  // platform chosen by hand, such as offscreen, needs none.
  if (!std::getenv("QT_QPA_PLATFORM") && !zavo::XConnection::open()) {
    const char* display = std::getenv("DISPLAY");
    std::fprintf(stderr,
                 "ui_gallery: no X display to show the windows on (DISPLAY is %s); "
                 "scripts/desktop gives it a private one\n",
                 display ? display : "not set");
    return 1;
  }
  zavo::prepareSystemControls();
  QApplication application(argc, argv);
  zavo::useSteadyScrollAreaAccessibility();
  const QStringList arguments = application.arguments();
  zavo::adoptSystemControls(application);
  // With --desktop-palette the desktop's own palette stays, as the helper itself keeps it.
  if (!arguments.contains("--desktop-palette")) zavo::appearance::use(arguments.contains("--dark"));
  // The screenshot shows the invitation, wherever the window scrolls.
  QSize size(840, 760);
  if (const auto at = arguments.indexOf("--size"); at > 0 && at + 1 < arguments.size()) {
    const auto parts = arguments[at + 1].split('x');
    size = QSize(parts.value(0).toInt(), parts.value(1).toInt());
  }
  QString screenshot;
  if (const auto at = arguments.indexOf("--screenshot"); at > 0 && at + 1 < arguments.size())
    screenshot = arguments[at + 1];

  std::unique_ptr<QWidget> window =
      zavo::gallery::makeWindow(arguments[1].toStdString(), arguments.contains("--several"));
  if (!window) {
    std::fprintf(stderr, "unknown window\n");
    return 64;
  }
  window->resize(size);
  window->show();
  if (!screenshot.isEmpty()) {
    QTimer::singleShot(700, [&] {
      const QPixmap picture = window->screen()->grabWindow(window->winId());
      picture.save(screenshot);
      application.quit();
    });
  }
  return application.exec();
}
