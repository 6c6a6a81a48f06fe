#include "ui/controls/layouts.h"

#include <QEvent>
#include <algorithm>

namespace zavo {

HelperButtonFlowView::HelperButtonFlowView(std::vector<QWidget*> buttons, int spacing)
    : buttons_(std::move(buttons)), spacing_(spacing) {
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
  for (QWidget* button : buttons_) {
    button->setParent(this);
    button->installEventFilter(this);
  }
}

int HelperButtonFlowView::arrange(int width, bool place) const {
  if (width <= 1) return 0;
  int x = 0, y = 0, rowHeight = 0;
  for (QWidget* button : buttons_) {
    if (button->isHidden()) continue;
    const QSize hint = button->sizeHint();
    const int w = std::max(74, std::min(hint.width(), width));
    if (x > 0 && x + w > width) {
      y += rowHeight + spacing_;
      x = 0;
      rowHeight = 0;
    }
    if (place) button->setGeometry(x, y, w, hint.height());
    rowHeight = std::max(rowHeight, hint.height());
    x += w + spacing_;
  }
  return y + rowHeight;
}

int HelperButtonFlowView::heightForWidth(int width) const { return arrange(width, false); }

QSize HelperButtonFlowView::sizeHint() const {
  int width = 0;
  for (QWidget* button : buttons_)
    if (!button->isHidden())
      width += (width ? spacing_ : 0) + std::max(74, button->sizeHint().width());
  return {width, arrange(std::max(width, 2), false)};
}

QSize HelperButtonFlowView::minimumSizeHint() const {
  int width = 0;
  for (QWidget* button : buttons_)
    if (!button->isHidden()) width = std::max(width, 74);
  return {width, 0};
}

void HelperButtonFlowView::resizeEvent(QResizeEvent*) { arrange(width(), true); }

bool HelperButtonFlowView::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::ShowToParent:
    case QEvent::HideToParent:
    case QEvent::LayoutRequest: {
      // A row without a visible button takes no room, not even its spacing.
      const bool any = std::ranges::any_of(buttons_, [](QWidget* b) { return !b->isHidden(); });
      if (isHidden() == any) setHidden(!any);
      updateGeometry();
      arrange(width(), true);
      break;
    }
    default: break;
  }
  return QWidget::eventFilter(watched, event);
}

HelperAdaptivePairView::HelperAdaptivePairView(QWidget* first, QWidget* second, int spacing)
    : first_(first), second_(second), layout_(new QBoxLayout(QBoxLayout::TopToBottom, this)) {
  layout_->setContentsMargins(0, 0, 0, 0);
  layout_->setSpacing(spacing);
  layout_->addWidget(first_, 1, Qt::AlignTop);
  if (second_) {
    layout_->addWidget(second_, 1, Qt::AlignTop);
    first_->installEventFilter(this);
    second_->installEventFilter(this);
  }
}

void HelperAdaptivePairView::updateOrientation() {
  if (!second_) return;
  const bool wanted = width() >= sideBySideWidth && !first_->isHidden() && !second_->isHidden();
  const auto direction = wanted ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom;
  if (layout_->direction() != direction) layout_->setDirection(direction);
}

void HelperAdaptivePairView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  updateOrientation();
}

bool HelperAdaptivePairView::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::ShowToParent || event->type() == QEvent::HideToParent)
    updateOrientation();
  return QWidget::eventFilter(watched, event);
}

}  // namespace zavo
