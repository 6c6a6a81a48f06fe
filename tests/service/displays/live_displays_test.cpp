// The controllers over the real layer: the built agent and probe, and the private desktop's X
// server, with xrandr as the witness.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <fstream>

#include "platform/linux/epoll_main_queue.h"
#include "platform/linux/randr_displays.h"
#include "platform/linux/randr_virtual_displays.h"
#include "service/displays/canvas_agent_display.h"
#include "service/displays/mac_canvas_controller.h"
#include "service/displays/mac_display_controller.h"
#include "support/system.h"

namespace zavo {
namespace {

using Operation = HelperCanvasRequest::Operation;

const HelperIdentity device(Uuid{.bytes = {9}}, Bytes(32, 9));

std::string xrandr() { return shell("xrandr --current | grep -v '^ '"); }
bool shows(std::string_view text) { return xrandr().find(text) != std::string::npos; }

std::vector<pid_t> children() {
  std::vector<pid_t> found;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream list(task.path() / "children");
    for (pid_t pid; list >> pid;) found.push_back(pid);
  }
  return found;
}

class LiveCanvas : public testing::Test {
 protected:
  HelperCanvasResponse configure(HelperCanvasSize size, std::optional<std::string> generation) {
    return controller.handle(
        {.operation = Operation::configure, .generation = std::move(generation), .size = size},
        device);
  }

  RandRVirtualDisplays system;
  MacCanvasController controller{
      std::make_unique<NativeCanvasVirtualHardware>(system, std::filesystem::path(BUILT_PROGRAMS))};
};

TEST_F(LiveCanvas, ServesACanvasOnTheDesktop) {
  const auto created = configure({1280, 800, false}, std::nullopt);
  ASSERT_EQ(created.status, HelperCanvasStatus::ready);
  EXPECT_TRUE(shows("connected 1280x800+1920+0"));
  EXPECT_EQ(children().size(), 1U) << "one agent";

  const auto resized = configure({1600, 1000, true}, created.state->generation);
  ASSERT_EQ(resized.status, HelperCanvasStatus::ready);
  EXPECT_EQ(resized.state->vncDisplayID, created.state->vncDisplayID);
  EXPECT_EQ(resized.state->pixelWidth, 3200);
  EXPECT_TRUE(shows("connected 3200x2000+1920+0"));
  EXPECT_EQ(controller.handle({.operation = Operation::status}, device), resized);

  EXPECT_EQ(
      controller
          .handle({.operation = Operation::close, .generation = resized.state->generation}, device)
          .status,
      HelperCanvasStatus::closed);
  EXPECT_TRUE(shows("current 1920 x 1080"));
  EXPECT_TRUE(children().empty());
}

TEST_F(LiveCanvas, RecoversFromAKilledAgent) {
  const auto created = configure({1024, 768, false}, std::nullopt);
  ASSERT_EQ(created.status, HelperCanvasStatus::ready);
  ASSERT_EQ(children().size(), 1U);
  ::kill(children().front(), SIGKILL);

  EXPECT_EQ(controller.handle({.operation = Operation::status}, device).status,
            HelperCanvasStatus::closed);
  EXPECT_TRUE(shows("current 1920 x 1080"));
  const auto again = configure({1024, 768, false}, std::nullopt);
  ASSERT_EQ(again.status, HelperCanvasStatus::ready);
  EXPECT_NE(again.state->generation, created.state->generation);
  controller.releaseOwnedCanvas();
  EXPECT_TRUE(shows("current 1920 x 1080"));
  EXPECT_TRUE(children().empty());
}

TEST(LiveDisplays, ListsAndSwitchesTheDesktopsModes) {
  RandRDisplays displays;
  MacDisplayController controller(std::make_unique<SystemDisplayHardware>(displays));
  const auto listed = controller.handle({.operation = HelperDisplayRequest::Operation::list});
  ASSERT_EQ(listed.status, HelperDisplayStatus::listed);
  ASSERT_EQ(listed.catalog->displays.size(), 1U);
  const HelperDisplay& desktop = listed.catalog->displays.front();
  EXPECT_EQ(desktop.name, "DUMMY0");
  const HelperDisplayMode usual = desktop.currentMode;
  const auto smaller = std::ranges::find_if(desktop.modes, [](const HelperDisplayMode& mode) {
    return mode.width == 1280 && mode.height == 720;
  });
  ASSERT_NE(smaller, desktop.modes.end());

  const auto apply = [&](const std::string& generation, const HelperDisplayMode& mode) {
    return controller.handle({.operation = HelperDisplayRequest::Operation::apply,
                              .generation = generation,
                              .displayID = desktop.id,
                              .mode = mode});
  };
  const auto switched = apply(listed.catalog->generation, *smaller);
  ASSERT_EQ(switched.status, HelperDisplayStatus::applied);
  EXPECT_TRUE(shows("DUMMY0 connected primary 1280x720+0+0"));
  EXPECT_TRUE(shows("current 1280 x 720"));
  EXPECT_EQ(apply(listed.catalog->generation, usual).status, HelperDisplayStatus::stale);
  EXPECT_EQ(apply(switched.catalog->generation, usual).status, HelperDisplayStatus::applied);
  EXPECT_TRUE(shows("current 1920 x 1080"));
}

}  // namespace
}  // namespace zavo

namespace zavo {
namespace {

// A second monitor beside the desktop, with two modes of its own and one that no screen can hold.
class SecondMonitor : public testing::Test {
 protected:
  void SetUp() override {
    shell(
        "xrandr --newmode wide 65 1024 1048 1184 1344 768 771 777 806 && "
        "xrandr --newmode narrow 40 800 840 968 1056 600 601 605 628 && "
        "xrandr --newmode huge 2000 32000 32001 32002 32003 1000 1001 1002 1003 && "
        "for mode in wide narrow huge; do xrandr --addmode DUMMY3 $mode; done && "
        "xrandr --output DUMMY3 --mode wide --right-of DUMMY0");
  }
  void TearDown() override {
    shell(
        "xrandr --output DUMMY3 --off && xrandr --fb 1920x1080 && "
        "for mode in wide narrow huge; do xrandr --delmode DUMMY3 $mode && xrandr --rmmode $mode; "
        "done");
  }

  HelperDisplayResponse list() {
    return controller.handle({.operation = HelperDisplayRequest::Operation::list});
  }
  HelperDisplayResponse apply(const HelperDisplay& display, std::int64_t width) {
    const auto mode = std::ranges::find(display.modes, width, &HelperDisplayMode::width);
    EXPECT_NE(mode, display.modes.end());
    return controller.handle({.operation = HelperDisplayRequest::Operation::apply,
                              .generation = list().catalog->generation,
                              .displayID = display.id,
                              .mode = *mode});
  }

  RandRDisplays displays;
  MacDisplayController controller{std::make_unique<SystemDisplayHardware>(displays)};
};

TEST_F(SecondMonitor, SwitchesOneDisplayAndLeavesTheOther) {
  const auto listed = list();
  ASSERT_EQ(listed.catalog->displays.size(), 2U);
  const auto second = std::ranges::find(listed.catalog->displays, "DUMMY3", &HelperDisplay::name);
  ASSERT_NE(second, listed.catalog->displays.end());
  EXPECT_TRUE(shows("current 2944 x 1080"));

  EXPECT_EQ(apply(*second, 800).status, HelperDisplayStatus::applied);
  EXPECT_TRUE(shows("800x600+1920+0"));
  EXPECT_TRUE(shows("DUMMY0 connected primary 1920x1080+0+0"));
  EXPECT_TRUE(shows("current 2720 x 1080"));

  const std::string before = xrandr();
  EXPECT_EQ(apply(*second, 32000).status, HelperDisplayStatus::failed);
  EXPECT_EQ(xrandr(), before) << "a refused switch changes nothing";
}

}  // namespace
}  // namespace zavo

namespace zavo {
namespace {

// The canvas beside the desktop's own display, both served as the helper serves them, with the
// agent watched on a main queue that the test turns.
class LiveDesktop : public testing::Test {
 protected:
  void TearDown() override { shell("xrandr --output DUMMY0 --mode 1920x1080 --pos 0x0"); }

  HelperCanvasResponse configure(HelperCanvasSize size) {
    return canvas.handle({.operation = HelperCanvasRequest::Operation::configure,
                          .generation = generation,
                          .size = size},
                         device);
  }
  HelperCanvasStatus closeCanvas() {
    return canvas
        .handle({.operation = HelperCanvasRequest::Operation::close, .generation = generation},
                device)
        .status;
  }
  HelperDisplayStatus switchDesktop(std::int64_t width, std::int64_t height) {
    const auto listed = displays.handle({.operation = HelperDisplayRequest::Operation::list});
    const auto desktop =
        std::ranges::find(listed.catalog->displays, "DUMMY0", &HelperDisplay::name);
    EXPECT_NE(desktop, listed.catalog->displays.end());
    const auto mode = std::ranges::find_if(desktop->modes, [&](const HelperDisplayMode& offered) {
      return offered.width == width && offered.height == height;
    });
    EXPECT_NE(mode, desktop->modes.end());
    return displays
        .handle({.operation = HelperDisplayRequest::Operation::apply,
                 .generation = listed.catalog->generation,
                 .displayID = desktop->id,
                 .mode = *mode})
        .status;
  }

  std::optional<std::string> generation;
  EpollMainQueue queue;
  RandRDisplays randr;
  MacDisplayController displays{std::make_unique<SystemDisplayHardware>(randr)};
  RandRVirtualDisplays system;
  MacCanvasController canvas{std::make_unique<NativeCanvasVirtualHardware>(
      system, std::filesystem::path(BUILT_PROGRAMS), CanvasAgentLimits{}, &queue)};
};

TEST_F(LiveDesktop, KeepsTheDisplaysSideBySideThroughEveryChange) {
  ASSERT_EQ(switchDesktop(1024, 768), HelperDisplayStatus::applied);
  const auto created = configure({800, 600, false});
  ASSERT_EQ(created.status, HelperCanvasStatus::ready);
  generation = created.state->generation;
  EXPECT_TRUE(shows("800x600+1024+0"));

  const std::vector<std::tuple<std::int64_t, std::int64_t, std::string, std::string>> switches{
      {1920, 1080, "800x600+1920+0", "current 2720 x 1080"},
      {1024, 768, "800x600+1024+0", "current 1824 x 768"},
      {1280, 720, "800x600+1280+0", "current 2080 x 720"},
  };
  for (const auto& [width, height, canvasPlace, screen] : switches) {
    EXPECT_EQ(switchDesktop(width, height), HelperDisplayStatus::applied) << width;
    EXPECT_TRUE(shows("DUMMY0 connected primary " + std::to_string(width) + "x" +
                      std::to_string(height) + "+0+0"))
        << xrandr();
    EXPECT_TRUE(shows(canvasPlace)) << xrandr();
    EXPECT_TRUE(shows(screen)) << xrandr();
  }

  const auto resized = configure({1600, 1000, false});
  ASSERT_EQ(resized.status, HelperCanvasStatus::ready);
  generation = resized.state->generation;
  EXPECT_TRUE(shows("1600x1000+1280+0")) << xrandr();
  EXPECT_TRUE(shows("current 2880 x 1000")) << xrandr();
  EXPECT_EQ(closeCanvas(), HelperCanvasStatus::closed);
}

TEST_F(LiveDesktop, GivesBackTheScreenThatTheDisplaysNeedNow) {
  const auto created = configure({800, 600, false});
  ASSERT_EQ(created.status, HelperCanvasStatus::ready);
  generation = created.state->generation;
  ASSERT_TRUE(shows("current 2720 x 1080"));
  ASSERT_EQ(switchDesktop(1024, 768), HelperDisplayStatus::applied);

  EXPECT_EQ(closeCanvas(), HelperCanvasStatus::closed);
  EXPECT_TRUE(shows("current 1024 x 768")) << xrandr();
  EXPECT_TRUE(shows("DUMMY0 connected primary 1024x768+0+0")) << xrandr();
}

TEST_F(LiveDesktop, TakesAwayTheCanvasOfAKilledAgentAtOnce) {
  const auto created = configure({1024, 768, false});
  ASSERT_EQ(created.status, HelperCanvasStatus::ready);
  ASSERT_EQ(children().size(), 1U);
  ::kill(children().front(), SIGKILL);

  // Nothing but the queue runs: no request and no one else who lists the displays.
  EXPECT_TRUE(eventually([&] {
    queue.run(100ms);
    return children().empty();
  })) << "the agent is reaped";
  EXPECT_TRUE(shows("current 1920 x 1080")) << xrandr();
  EXPECT_EQ(shell("xrandr --verbose | grep -c ZavoCanvas; true"), "0\n");
  EXPECT_EQ(canvas.handle({.operation = HelperCanvasRequest::Operation::status}, device).status,
            HelperCanvasStatus::closed);
}

}  // namespace
}  // namespace zavo
