// The LAN window: a window of its own around the LAN setup view. Closing it only hides it, and
// tells the shell, which drops an open invitation then. Main thread.
#pragma once

#include <QWidget>
#include <functional>

#include "ui/views/lan_setup_view.h"

namespace zavo {

class HelperLANWindow final : public QWidget {
 public:
  static constexpr QSize largest{580, 760};
  static constexpr QSize smallest{460, 420};

  HelperLANWindow(HelperLANSetupView::Callbacks callbacks, std::function<void()> closing);

  HelperLANSetupView& view() { return *view_; }
  // In front with the keyboard.
  void present();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  HelperLANSetupView* view_;
  std::function<void()> closing_;
};

}  // namespace zavo
