#include "ui/views/navigation_rail.h"

#include <gtest/gtest.h>

#include "view_rig.h"

namespace zavo {
namespace {

using Kind = HelperHardwareButton::Kind;
using Section = HelperHomeSection;

std::vector<Kind> kinds(HelperNavigationRailView& rail) {
  return {rail.button(Section::connection).kind(), rail.button(Section::files).kind(),
          rail.button(Section::settings).kind()};
}

TEST(NavigationRail, CallsBackOnlyForAnotherPageThatTheUserPicks) {
  rig::application();
  HelperNavigationRailView rail(true);
  std::vector<Section> picked;
  rail.onSelect = [&](Section section) { picked.push_back(section); };
  rig::show(rail, {420, 40});
  EXPECT_EQ(kinds(rail), (std::vector{Kind::primary, Kind::secondary, Kind::secondary}));
  EXPECT_EQ(rail.button(Section::connection).accessibleDescription().toStdString(), "当前页面");
  EXPECT_EQ(rail.button(Section::files).accessibleDescription().toStdString(), "");
  EXPECT_EQ(rail.button(Section::files).title().toStdString(), "文件");
  EXPECT_TRUE(rail.button(Section::files).toolTip().contains("文件传输")) << "the full title";

  rig::click(rail.button(Section::connection));
  EXPECT_TRUE(picked.empty()) << "the page already shown";
  rig::click(rail.button(Section::files));
  EXPECT_EQ(picked, std::vector{Section::files});
  EXPECT_EQ(kinds(rail), (std::vector{Kind::secondary, Kind::primary, Kind::secondary}));
  EXPECT_EQ(rail.button(Section::files).accessibleDescription().toStdString(), "当前页面");

  rail.select(Section::settings, false);
  EXPECT_EQ(picked.size(), 1U);
  rail.select(Section::settings, true);
  EXPECT_EQ(picked, (std::vector{Section::files, Section::settings}));
  EXPECT_EQ(rail.selected(), Section::settings);

  for (const char* raw : {"connection", "files", "settings"})
    EXPECT_EQ(rawValue(*homeSectionFromRaw(raw)), raw);
  EXPECT_FALSE(homeSectionFromRaw("Files"));
  EXPECT_FALSE(homeSectionFromRaw(""));
}

}  // namespace
}  // namespace zavo
