#include "ui/controls/accessible_roles.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QVariant>

namespace zavo {
namespace {

// Marks that the factory below reads; set before the widget's account is first made, since Qt
// keeps that account for the widget's life.
constexpr char groupMark[] = "helperAccessibleGroup";
constexpr char expandedMark[] = "helperAccessibleExpanded";

class GroupAccessibility final : public QAccessibleWidget {
 public:
  explicit GroupAccessibility(QWidget* widget) : QAccessibleWidget(widget, QAccessible::Grouping) {}
};

// A push button, as Qt's own account has it, that also says whether its part is open.
class ExpandableButtonAccessibility final : public QAccessibleWidget {
 public:
  explicit ExpandableButtonAccessibility(QAbstractButton* button)
      : QAccessibleWidget(button, QAccessible::Button) {}

  QAccessible::State state() const override {
    QAccessible::State state = QAccessibleWidget::state();
    const bool expanded = widget()->property(expandedMark).toBool();
    state.expandable = true;
    state.expanded = expanded;
    state.collapsed = !expanded;
    return state;
  }

  QStringList actionNames() const override {
    QStringList names = QAccessibleWidget::actionNames();
    if (widget()->isEnabled()) names.prepend(pressAction());
    return names;
  }

  void doAction(const QString& name) override {
    if (name != pressAction()) return QAccessibleWidget::doAction(name);
    // As a click would: a disabled or hidden button does nothing.
    auto* button = static_cast<QAbstractButton*>(widget());
    if (button->isEnabled() && button->isVisible()) button->click();
  }
};

// Asked before Qt's own factory, with the names of the classes that the object's meta-object
// knows, the most derived first. The windows' widgets declare no meta-object of their own, so the
// marks, not the names, pick them out.
QAccessibleInterface* helperRoles(const QString&, QObject* object) {
  if (!object || !object->isWidgetType()) return nullptr;
  auto* widget = static_cast<QWidget*>(object);
  if (widget->property(groupMark).toBool()) return new GroupAccessibility(widget);
  if (auto* button = qobject_cast<QAbstractButton*>(object);
      button && button->property(expandedMark).isValid())
    return new ExpandableButtonAccessibility(button);
  return nullptr;
}

void installOnce() {
  static const bool installed = [] {
    QAccessible::installFactory(helperRoles);
    return true;
  }();
  (void)installed;
}

// Qt keeps the account it made first for as long as the widget lives, and a widget that is being
// made may already have one, for an announcement of its name. That one goes, so that the next
// question makes the account that the mark asks for.
template <class Account>
void remakeAccount(QWidget& widget) {
  QAccessibleInterface* account = QAccessible::queryAccessibleInterface(&widget);
  if (account && !dynamic_cast<Account*>(account))
    QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(account));
}

}  // namespace

void exposeAsGroup(QWidget& widget) {
  installOnce();
  widget.setProperty(groupMark, true);
  remakeAccount<GroupAccessibility>(widget);
}

void setAccessibleExpanded(QAbstractButton& button, bool expanded) {
  installOnce();
  const QVariant before = button.property(expandedMark);
  button.setProperty(expandedMark, expanded);
  if (!before.isValid()) return remakeAccount<ExpandableButtonAccessibility>(button);
  if (before.toBool() == expanded) return;
  QAccessible::State changed;
  changed.expanded = true;
  changed.collapsed = true;
  QAccessibleStateChangeEvent event(&button, changed);
  QAccessible::updateAccessibility(&event);
}

}  // namespace zavo
