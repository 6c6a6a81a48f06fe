#include "ui/controls/scroll_area_accessibility.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QScrollArea>
#include <QScrollBar>

#include "../views/view_rig.h"

namespace zavo {
namespace {

// A screen reader counts a page's children, the page grows shorter so that its bar hides, and the
// reader asks for the children it counted: each is still there, and one past them is none.
TEST(ScrollAreaAccessibility, KeepsTheChildrenThatAScreenReaderCountedWhenTheBarHides) {
  rig::application();
  useSteadyScrollAreaAccessibility();
  QScrollArea area;
  area.setWidgetResizable(true);
  auto* content = new QWidget;
  content->setMinimumHeight(2000);
  area.setWidget(content);
  rig::show(area, {300, 200});
  ASSERT_TRUE(area.verticalScrollBar()->isVisible());

  QAccessibleInterface* reader = QAccessible::queryAccessibleInterface(&area);
  ASSERT_TRUE(reader);
  const int counted = reader->childCount();
  content->setMinimumHeight(50);
  QApplication::processEvents();
  ASSERT_FALSE(area.verticalScrollBar()->isVisible());

  ASSERT_EQ(reader->childCount(), counted);
  for (int index = 0; index < counted; ++index) {
    QAccessibleInterface* child = reader->child(index);
    ASSERT_TRUE(child) << index;
    EXPECT_EQ(reader->indexOfChild(child), index);
  }
  EXPECT_FALSE(reader->child(counted));
  EXPECT_TRUE(reader->child(0)->object() == area.viewport());
}

}  // namespace
}  // namespace zavo
