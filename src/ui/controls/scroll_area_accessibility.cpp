#include "ui/controls/scroll_area_accessibility.h"

#include <QAbstractScrollArea>
#include <QAccessible>
#include <QAccessibleWidget>

namespace zavo {
namespace {

// Qt asks the factories installed last first, its own among them, class by class from the most
// derived, so a text field or a list, which has a class of its own, keeps Qt's account. The role
// is the one Qt gives a scroll area.
QAccessibleInterface* steadyScrollArea(const QString& className, QObject* object) {
  if (className != QLatin1String("QScrollArea") &&
      className != QLatin1String("QAbstractScrollArea"))
    return nullptr;
  auto* area = qobject_cast<QAbstractScrollArea*>(object);
  return area ? new QAccessibleWidget(area, QAccessible::Client) : nullptr;
}

}  // namespace

void useSteadyScrollAreaAccessibility() { QAccessible::installFactory(steadyScrollArea); }

}  // namespace zavo
