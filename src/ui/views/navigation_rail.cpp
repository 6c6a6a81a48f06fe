#include "ui/views/navigation_rail.h"

#include <QBoxLayout>

#include "ui/controls/text.h"
#include "ui/views/view_kit.h"

namespace zavo {
namespace {

constexpr std::array sections{HelperHomeSection::connection, HelperHomeSection::files,
                              HelperHomeSection::settings};

struct SectionLook {
  std::string_view raw;
  std::string_view title;
  std::string_view compactTitle;
  std::string_view symbol;
};

constexpr std::array looks{
    SectionLook{"connection", "连接与设备", "连接", "antenna.radiowaves.left.and.right"},
    SectionLook{"files", "文件传输", "文件", "arrow.left.arrow.right"},
    SectionLook{"settings", "设置", "设置", "gearshape"},
};

const SectionLook& look(HelperHomeSection section) {
  return looks[static_cast<std::size_t>(section)];
}

}  // namespace

std::string_view rawValue(HelperHomeSection section) { return look(section).raw; }

std::optional<HelperHomeSection> homeSectionFromRaw(std::string_view raw) {
  for (HelperHomeSection section : sections)
    if (look(section).raw == raw) return section;
  return std::nullopt;
}

QString title(HelperHomeSection section) { return localized(look(section).title); }

HelperNavigationRailView::HelperNavigationRailView(bool compact) {
  setAccessibleName(localized(compact ? "紧凑导航" : "侧边导航"));
  QBoxLayout* stack =
      compact ? static_cast<QBoxLayout*>(new QHBoxLayout(this)) : new QVBoxLayout(this);
  stack->setContentsMargins(0, 0, 0, 0);
  stack->setSpacing(compact ? 8 : 6);
  if (!compact) {
    auto* heading =
        new HelperLabel(localized("控制台"), 11, QFont::DemiBold, HelperColour::inkTertiary);
    heading->setObjectName("helperNavHeading");
    stack->addWidget(heading);
    stack->addSpacing(4);
  }
  for (HelperHomeSection section : sections) {
    const SectionLook& l = look(section);
    auto* button =
        makeButton(compact ? l.compactTitle : l.title, HelperHardwareButton::Kind::secondary,
                   std::string(l.symbol), nullptr, compact);
    button->setObjectName(QString("helperNav.") + qt(l.raw));
    setLiteralToolTip(*button, title(section));
    if (!compact) button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    QObject::connect(button, &QAbstractButton::clicked, this, [this, section] {
      if (section != selected_) select(section, true);
    });
    buttons_[static_cast<std::size_t>(section)] = button;
    stack->addWidget(button, compact ? 1 : 0);
  }
  if (!compact) stack->addStretch(1);
  select(HelperHomeSection::connection, false);
}

void HelperNavigationRailView::select(HelperHomeSection section, bool notify) {
  selected_ = section;
  for (HelperHomeSection each : sections) {
    auto* button = buttons_[static_cast<std::size_t>(each)];
    button->setKind(each == section ? HelperHardwareButton::Kind::primary
                                    : HelperHardwareButton::Kind::secondary);
    button->setAccessibleDescription(each == section ? localized("当前页面") : QString());
  }
  if (notify && onSelect) onSelect(section);
}

}  // namespace zavo
