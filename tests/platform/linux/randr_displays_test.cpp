#include "platform/linux/randr_displays.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/linux/randr_virtual_displays.h"
#include "support/errors.h"
#include "support/system.h"

namespace zavo {
namespace {

std::string xrandr() { return shell("xrandr --current | grep -v '^ '"); }

bool shows(std::string_view text) { return xrandr().find(text) != std::string::npos; }

std::uint32_t modeOf(RandRDisplays& displays, std::uint32_t id, std::int64_t width,
                     std::int64_t height) {
  for (const DisplayModeInfo& mode : displays.modes(id))
    if (mode.width == width && mode.height == height && mode.usableForDesktop) return mode.id;
  ADD_FAILURE() << "no mode " << width << "x" << height;
  return 0;
}

TEST(RandRDisplays, ListsTheOutputsThatAreSwitchedOn) {
  RandRDisplays displays;
  const auto online = displays.online();
  ASSERT_EQ(online.size(), 1U);
  const OnlineDisplay& only = online.front();
  EXPECT_EQ(only.name, "DUMMY0");
  EXPECT_TRUE(only.isMain);
  EXPECT_EQ(only.bounds, (DisplayBounds{0, 0, 1920, 1080}));
  ASSERT_TRUE(only.currentMode);
  EXPECT_EQ(only.currentMode->pixelWidth, 1920);
  EXPECT_EQ(only.currentMode->refreshRate, 60);
  EXPECT_EQ(displays.online(), online);
  EXPECT_GT(displays.modes(only.id).size(), 10U);
}

TEST(RandRDisplays, SwitchesAModeAndFitsTheScreenToIt) {
  RandRDisplays displays;
  const std::uint32_t id = displays.online().front().id;
  const std::uint32_t usual = displays.online().front().currentMode->id;
  displays.setMode(id, modeOf(displays, id, 1280, 1024));
  EXPECT_TRUE(shows("current 1280 x 1024"));
  EXPECT_TRUE(shows("DUMMY0 connected primary 1280x1024+0+0"));
  EXPECT_EQ(displays.online().front().currentMode->width, 1280);

  displays.setMode(id, usual);
  EXPECT_TRUE(shows("current 1920 x 1080"));
  EXPECT_TRUE(shows("DUMMY0 connected primary 1920x1080+0+0"));
}

TEST(RandRDisplays, ChangesNothingItCannot) {
  RandRDisplays displays;
  const std::uint32_t id = displays.online().front().id;
  const std::string before = xrandr();
  EXPECT_ERROR(displays.setMode(id, 1), DisplaysError::noSuchMode);
  EXPECT_ERROR(displays.setMode(id + 1000, 1), DisplaysError::noSuchDisplay);
  EXPECT_ERROR(displays.setOrigin(id, -5, 0), DisplaysError::refused);
  EXPECT_EQ(xrandr(), before);
}

TEST(RandRVirtualDisplays, AddsARealDisplayBesideTheOthers) {
  RandRVirtualDisplays system;
  EXPECT_EQ(system.unavailableReason(), std::nullopt);
  RandRDisplays displays;
  {
    const auto canvas = system.create({.name = "Canvas", .vendor = 1, .product = 2, .serial = 3});
    EXPECT_EQ(displays.online().size(), 1U) << "not shown before it has a mode";
    canvas->apply({.width = 640, .height = 400, .hiDPI = true});
    EXPECT_TRUE(shows("current 3200 x 1080"));

    const auto online = displays.online();
    ASSERT_EQ(online.size(), 2U);
    const OnlineDisplay& shown = online[1];
    EXPECT_EQ(shown.id, canvas->displayID());
    EXPECT_EQ(shown.name, "Canvas");
    EXPECT_EQ(std::tuple(shown.vendor, shown.product, shown.serial), std::tuple(1U, 2U, 3U));
    EXPECT_EQ(shown.bounds, (DisplayBounds{1920, 0, 640, 400}));
    EXPECT_EQ(shown.currentMode->pixelWidth, 1280);
    EXPECT_FALSE(shown.isMain);

    displays.setOrigin(shown.id, 0, 1080);
    EXPECT_TRUE(shows("current 1920 x 1880"));
    EXPECT_TRUE(shows("1280x800+0+1080"));
    canvas->apply({.width = 800, .height = 600});
    EXPECT_TRUE(shows("800x600+1920+0")) << "a new mode lines the displays up again";
    EXPECT_TRUE(shows("current 2720 x 1080"));
    EXPECT_EQ(displays.online()[1].uuid, shown.uuid) << "the same display";
  }
  EXPECT_TRUE(shows("current 1920 x 1080"));
  EXPECT_EQ(displays.online().size(), 1U);
  EXPECT_EQ(shell("xrandr --verbose | grep -c ZavoCanvas; true"), "0\n");
}

TEST(RandRVirtualDisplays, IsUnavailableWithoutADisplayServer) {
  const std::string display = std::getenv("DISPLAY");
  setenv("DISPLAY", ":9", 1);
  RandRVirtualDisplays system;
  const auto reason = system.unavailableReason();
  EXPECT_THROW(system.create({}), Error<VirtualDisplayError>);
  EXPECT_ERROR(RandRDisplays().online(), DisplaysError::unavailable);
  setenv("DISPLAY", display.c_str(), 1);
  EXPECT_EQ(reason, "There is no display server");
}

}  // namespace
}  // namespace zavo

namespace zavo {
namespace {

TEST(RandRVirtualDisplays, IsUnavailableOnceEverySpareOutputIsTaken) {
  RandRVirtualDisplays system;
  std::vector<std::unique_ptr<VirtualDisplay>> taken;
  while (!system.unavailableReason() && taken.size() < 64) taken.push_back(system.create({}));
  EXPECT_EQ(taken.size(), 15U) << "every output but the desktop's";
  EXPECT_EQ(system.unavailableReason(), "No output is free for another display");
  EXPECT_THROW(system.create({}), Error<VirtualDisplayError>);
  taken.pop_back();
  EXPECT_EQ(system.unavailableReason(), std::nullopt);
}

}  // namespace
}  // namespace zavo

namespace zavo {
namespace {

TEST(RandRVirtualDisplays, LeavesTheScreenTheSizeThatTheDisplaysNeed) {
  shell("xrandr --fb 2400x1200");
  RandRVirtualDisplays system;
  {
    const auto canvas = system.create({});
    canvas->apply({.width = 1024, .height = 768});
    EXPECT_TRUE(shows("current 2944 x 1080"));
  }
  EXPECT_TRUE(shows("current 1920 x 1080"));

  // With nothing else shown, the screen gets back the size it had before.
  shell("xrandr --output DUMMY0 --off && xrandr --fb 2400x1200");
  {
    const auto canvas = system.create({});
    canvas->apply({.width = 1024, .height = 768});
    EXPECT_TRUE(shows("current 1024 x 768"));
  }
  EXPECT_TRUE(shows("current 2400 x 1200"));
  shell("xrandr --output DUMMY0 --auto && xrandr --fb 1920x1080");
}

}  // namespace
}  // namespace zavo

namespace zavo {
namespace {

TEST(RandRVirtualDisplays, LinesUpBesideTwoDisplaysThatShowTheSamePicture) {
  shell(
      "xrandr --addmode DUMMY5 1920x1080 && xrandr --output DUMMY5 --mode 1920x1080 --same-as "
      "DUMMY0");
  const auto together = [] { return shell("xrandr --current | grep -c ' 1920x1080+0+0'"); };
  ASSERT_EQ(together(), "2\n");
  RandRVirtualDisplays system;
  const auto canvas = system.create({});
  canvas->apply({.width = 800, .height = 600});
  EXPECT_EQ(together(), "2\n") << xrandr();
  EXPECT_TRUE(shows("800x600+1920+0")) << xrandr();
  EXPECT_TRUE(shows("current 2720 x 1080")) << xrandr();
}

}  // namespace
}  // namespace zavo
