// The main window. Closing it only hides it, so that the helper goes on in the tray, until the
// application is quitting. Main thread.
#pragma once

#include <QMainWindow>
#include <functional>

namespace zavo {

class HelperMainWindow final : public QMainWindow {
 public:
  // Runs when the user closes the window while the application is not quitting.
  std::function<void()> hiding;
  bool terminating = false;

 protected:
  void closeEvent(QCloseEvent* event) override;
};

}  // namespace zavo
