// What the view tests share: one application on the private desktop, real windows, and clicks
// and keys sent through the window system.
#pragma once

#include <QApplication>
#include <QTest>
#include <QWidget>
#include <string>
#include <vector>

#include "../gallery/appearance.h"
#include "ui/controls/scroll_area_accessibility.h"

namespace zavo::rig {

inline QApplication& application() {
  static int argc = 1;
  static char name[] = "ui_view_tests";
  static char* argv[] = {name, nullptr};
  static QApplication* instance = [] {
    auto* made = new QApplication(argc, argv);
    appearance::use(false);
    // As the helper does, so that a screen reader meets the same windows.
    useSteadyScrollAreaAccessibility();
    return made;
  }();
  return *instance;
}

// Shows the window at a size and waits until the window system has it.
inline void show(QWidget& window, QSize size = {840, 760}) {
  application();
  window.resize(size);
  window.show();
  (void)QTest::qWaitForWindowExposed(&window);
  QApplication::processEvents();
}

template <class Widget = QWidget>
Widget& find(QWidget& root, const char* identifier) {
  auto* found = root.findChild<Widget*>(identifier);
  if (!found) throw std::runtime_error(std::string("no widget ") + identifier);
  return *found;
}

inline void click(QWidget& widget) {
  QTest::mouseClick(&widget, Qt::LeftButton, {}, widget.rect().center());
  QApplication::processEvents();
}

// Records the callbacks in the order they came.
struct Calls {
  std::vector<std::string> names;
  auto record(std::string name) {
    return [this, name](auto&&...) { names.push_back(name); };
  }
};

}  // namespace zavo::rig
