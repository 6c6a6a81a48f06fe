// The page buttons of the home window: a sidebar when the window is wide, a bar under the header
// when it is narrow. The home view keeps both marking the same page. Main thread.
#pragma once

#include <QWidget>
#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "ui/controls/hardware_button.h"
#include "ui/model/update_presentation.h"

namespace zavo {

enum class HelperHomeSection { connection, files, settings };

std::string_view rawValue(HelperHomeSection section);
std::optional<HelperHomeSection> homeSectionFromRaw(std::string_view raw);
// "连接与设备", "文件传输", "设置", looked up.
QString title(HelperHomeSection section);

// What the updater publishes to the settings page.
class HelperNavigationRailView : public QWidget {
 public:
  explicit HelperNavigationRailView(bool compact);

  // Marks the page; calls `onSelect` only when `notify`.
  void select(HelperHomeSection section, bool notify);
  HelperHomeSection selected() const { return selected_; }
  HelperHardwareButton& button(HelperHomeSection section) {
    return *buttons_[static_cast<std::size_t>(section)];
  }

  // Called when the user picks a page other than the one marked.
  std::function<void(HelperHomeSection)> onSelect;

 private:
  HelperHomeSection selected_ = HelperHomeSection::connection;
  std::array<HelperHardwareButton*, 3> buttons_{};
};

}  // namespace zavo
