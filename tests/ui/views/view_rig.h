// What the view tests share: one application on the private desktop, real windows, and clicks
// and keys sent through the window system.
#pragma once

#include <QApplication>
#include <QLabel>
#include <QLayout>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTextLayout>
#include <QWidget>
#include <optional>
#include <string>
#include <vector>

#include "../gallery/appearance.h"
#include "ui/controls/scroll_area_accessibility.h"
#include "ui/controls/surfaces.h"
#include "ui/controls/system_controls.h"

namespace zavo::rig {

inline QApplication& application() {
  static int argc = 1;
  static char name[] = "ui_view_tests";
  static char* argv[] = {name, nullptr};
  static QApplication* instance = [] {
    prepareSystemControls();
    auto* made = new QApplication(argc, argv);
    adoptSystemControls(*made);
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

// How far the content of a scroll area reaches: the lowest edge of any shown control, text or card
// in it, in the document's coordinates.
inline int contentBottom(QScrollArea& area) {
  QWidget* document = area.widget();
  int bottom = 0;
  for (QWidget* child : document->findChildren<QWidget*>()) {
    if (!child->isVisibleTo(document)) continue;
    const bool drawn = dynamic_cast<HelperSurface*>(child) || qobject_cast<QFrame*>(child);
    if (!drawn && !child->findChildren<QWidget*>().isEmpty()) continue;
    bottom = std::max(bottom, child->mapTo(document, QPoint(0, child->height())).y());
  }
  return bottom;
}

// How many pixels the area scrolls beyond its content and the margin below it.
inline int scrollsPastTheContent(QScrollArea& area) {
  QApplication::processEvents();
  const QLayout* layout = area.widget()->layout();
  const int margin = layout ? layout->contentsMargins().bottom() : 0;
  const int needed = std::max(area.viewport()->height(), contentBottom(area) + margin);
  return area.widget()->height() - needed;
}

// Whether the area shows a scroll bar exactly when its content is taller than it.
inline bool scrollBarIsShownOnlyWhenNeeded(QScrollArea& area) {
  const QLayout* layout = area.widget()->layout();
  const int margin = layout ? layout->contentsMargins().bottom() : 0;
  const bool needed = contentBottom(area) + margin > area.viewport()->height();
  return area.verticalScrollBar()->isVisible() == needed;
}

// Whether `widget` lies wholly inside what the scroll area shows.
inline bool wholeInSight(QScrollArea& area, QWidget& widget) {
  QApplication::processEvents();
  const QRect shown = area.viewport()->rect();
  const QRect where(widget.mapTo(area.viewport(), QPoint(0, 0)), widget.size());
  return widget.isVisible() && shown.contains(where);
}

// Whether a card that fits the area is cut by its top edge.
inline bool cutsACardAtTheTop(QScrollArea& area) {
  QApplication::processEvents();
  for (QWidget* card : area.widget()->findChildren<HelperInsetCard*>()) {
    if (!card->isVisible() || card->height() > area.viewport()->height()) continue;
    const int top = card->mapTo(area.viewport(), QPoint(0, 0)).y();
    if (top < 0 && top + card->height() > 0) return true;
  }
  return false;
}

// The first width at which the label's text would break inside its part after the last middle
// dot, or none.
inline std::optional<int> breaksItsLastPart(const QLabel& label) {
  const QString text = label.text();
  const int dot = static_cast<int>(text.lastIndexOf(QChar(0x00B7)));
  if (dot < 0) return 0;
  for (int width = 80; width < 400; width += 3) {
    QTextLayout lines(text, label.font());
    QTextOption wrapping;
    wrapping.setWrapMode(QTextOption::WordWrap);
    lines.setTextOption(wrapping);
    lines.beginLayout();
    for (QTextLine line = lines.createLine(); line.isValid(); line = lines.createLine())
      line.setLineWidth(width);
    lines.endLayout();
    if (lines.lineForTextPosition(dot).lineNumber() !=
        lines.lineForTextPosition(static_cast<int>(text.size()) - 1).lineNumber())
      return width;
  }
  return std::nullopt;
}

// Records the callbacks in the order they came.
struct Calls {
  std::vector<std::string> names;
  auto record(std::string name) {
    return [this, name](auto&&...) { names.push_back(name); };
  }
};

}  // namespace zavo::rig
