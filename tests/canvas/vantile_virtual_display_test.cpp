#include "canvas/vantile_virtual_display.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "canvas/own_display_identity.h"

namespace zavo {
namespace {

using Code = VantileVirtualDisplayError::Code;

constexpr std::uint32_t canvasID = 77;

DisplaySnapshot physical(std::string uuid, std::uint32_t id, double x, double y,
                         std::uint32_t width, std::uint32_t height) {
  return {.uuid = std::move(uuid),
          .displayID = id,
          .width = width,
          .height = height,
          .pixelWidth = width,
          .pixelHeight = height,
          .refreshRate = 60,
          .boundsX = x,
          .boundsY = y,
          .boundsWidth = double(width),
          .boundsHeight = double(height),
          .main = id == 1 ? 1U : 0U,
          .active = 1};
}

// The desktop as a stand-in probe prints it, changed by the fakes below as a display server would.
struct World {
  World() {
    std::filesystem::create_directories(folder);
    std::ofstream(probe()) << "#!/bin/sh\ncat \"$0.listing\"\n";
    std::filesystem::permissions(probe(), std::filesystem::perms::owner_all);
    publish();
  }
  ~World() { std::filesystem::remove_all(folder); }

  std::filesystem::path probe() const { return folder / "VantileDisplayProbe"; }

  void publish() {
    auto listed = others;
    if (canvas) listed.push_back(*canvas);
    const Bytes text = encodeSnapshots(listed);
    std::ofstream(folder / "VantileDisplayProbe.listing")
        .write(reinterpret_cast<const char*>(text.data()),
               static_cast<std::streamsize>(text.size()));
  }

  std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("world-" + std::to_string(getpid()));
  std::vector<DisplaySnapshot> others{physical("D0", 1, 0, 0, 1920, 1080)};
  std::optional<DisplaySnapshot> canvas;
  std::vector<VirtualDisplaySettings> applied;
  std::optional<std::uint32_t> refusedWidth;
  std::function<void()> onPlace = [] {};
  int removed = 0;
};

struct FakeVirtualDisplay : VirtualDisplay {
  explicit FakeVirtualDisplay(World& world) : world(world) {}
  ~FakeVirtualDisplay() override {
    world.canvas.reset();
    ++world.removed;
    world.publish();
  }
  std::uint32_t displayID() const override { return canvasID; }
  void apply(const VirtualDisplaySettings& settings) override {
    world.applied.push_back(settings);
    if (settings.width == world.refusedWidth) throwError(VirtualDisplayError::refused);
    const std::uint32_t scale = settings.hiDPI ? 2 : 1;
    DisplaySnapshot shown = physical("CANVAS", canvasID, 5000, 0, settings.width, settings.height);
    shown.pixelWidth *= scale;
    shown.pixelHeight *= scale;
    if (world.canvas)
      std::tie(shown.boundsX, shown.boundsY) =
          std::tie(world.canvas->boundsX, world.canvas->boundsY);
    shown.vendor = OwnDisplayIdentity::vendor;
    shown.product = OwnDisplayIdentity::product;
    shown.serial = OwnDisplayIdentity::serial(getuid());
    world.canvas = shown;
    world.publish();
  }
  World& world;
};

struct FakeVirtualDisplays : VirtualDisplays {
  explicit FakeVirtualDisplays(World& world) : world(world) {}
  std::optional<std::string> unavailableReason() override { return std::nullopt; }
  std::unique_ptr<VirtualDisplay> create(const VirtualDisplayDescriptor&) override {
    return std::make_unique<FakeVirtualDisplay>(world);
  }
  World& world;
};

struct FakeDisplays : Displays {
  explicit FakeDisplays(World& world) : world(world) {}
  std::vector<OnlineDisplay> online() override {
    std::vector<OnlineDisplay> displays;
    if (world.canvas)
      displays.push_back(
          {.id = canvasID, .bounds = {world.canvas->boundsX, world.canvas->boundsY, 0, 0}});
    return displays;
  }
  std::vector<DisplayModeInfo> modes(std::uint32_t) override { return {}; }
  void setMode(std::uint32_t, std::uint32_t) override {}
  void setOrigin(std::uint32_t, std::int32_t x, std::int32_t y) override {
    world.canvas->boundsX = x;
    world.canvas->boundsY = y;
    world.onPlace();
    world.publish();
  }
  World& world;
};

class VirtualDisplayLibrary : public testing::Test {
 protected:
  std::shared_ptr<VantileVirtualDisplay> create(std::uint32_t width, std::uint32_t height,
                                                bool hiDPI = false) {
    return library.create(Uuid{}, Bytes(32, 1), width, height, hiDPI);
  }

  VantileVirtualDisplayError failureOf(const std::function<void()>& operation) {
    try {
      operation();
    } catch (const Error<VantileVirtualDisplayError>& error) {
      return error.code();
    }
    ADD_FAILURE() << "no failure";
    return {};
  }

  World world;
  FakeVirtualDisplays system{world};
  FakeDisplays displays{world};
  VantileVirtualDisplayLibrary library{system, displays, DisplayProbe(world.probe())};
};

TEST_F(VirtualDisplayLibrary, RefusesAGeometryOutsideTheRule) {
  const std::vector<std::tuple<std::uint32_t, std::uint32_t, bool, const char*>> cases{
      {321, 800, false, "The virtual canvas geometry is outside the supported bounds"},
      {2562, 1600, false, "The virtual canvas geometry is outside the supported bounds"},
      {0, 0, false, "The virtual canvas geometry is outside the supported bounds"},
      {2000, 500, false, "The virtual canvas aspect ratio is outside the supported bounds"},
      {2560, 1600, true, "The virtual canvas backing size exceeds 4096 pixels"},
  };
  for (const auto& [width, height, hiDPI, description] : cases)
    EXPECT_EQ(failureOf([&] { create(width, height, hiDPI); }),
              (VantileVirtualDisplayError{Code::geometry, description}));
  EXPECT_TRUE(world.applied.empty());
  EXPECT_TRUE(create(2560, 1600, false));
}

TEST_F(VirtualDisplayLibrary, PlacesTheCanvasRightOfTheDesktopAlongItsTop) {
  world.others = {physical("D0", 1, 0, 0, 1920, 1080), physical("D1", 2, 1920, -100, 1440, 900)};
  world.publish();
  const auto canvas = create(1280, 800, true);
  EXPECT_EQ(std::tie(world.canvas->boundsX, world.canvas->boundsY), std::tuple(3360.0, -100.0));
  EXPECT_EQ(canvas->readLiveState(), (VantileVirtualDisplayState{.displayID = canvasID,
                                                                 .displayUUID = "CANVAS",
                                                                 .logicalWidth = 1280,
                                                                 .logicalHeight = 800,
                                                                 .pixelWidth = 2560,
                                                                 .pixelHeight = 1600,
                                                                 .hiDPI = true,
                                                                 .refreshRate = 60}));
}

TEST_F(VirtualDisplayLibrary, TakesAHeadlessPlaceholderForAnEmptyDesktop) {
  world.others = {physical("P", 1, 100, 100, 1024, 768)};
  world.others[0].vendor = 0x756E6B6E;   // 'unkn'
  world.others[0].product = 0x76697274;  // 'virt'
  world.publish();
  const auto canvas = create(1280, 800);
  ASSERT_TRUE(world.canvas);
  EXPECT_EQ(std::tie(world.canvas->boundsX, world.canvas->boundsY), std::tuple(0.0, 0.0));
}

TEST_F(VirtualDisplayLibrary, MakesOneCanvasAtATimeAndNeverAdoptsOne) {
  auto canvas = create(1280, 800);
  const VantileVirtualDisplayError exists{
      Code::alreadyExists, "A Vantile virtual display already exists and is never adopted"};
  EXPECT_EQ(failureOf([&] { create(1280, 800); }), exists);
  canvas->releaseDisplay();
  canvas->releaseDisplay();
  EXPECT_EQ(world.removed, 1);
  EXPECT_EQ(failureOf([&] { canvas->readLiveState(); }).code, Code::notOwned);
  EXPECT_EQ(failureOf([&] { canvas->resize(1280, 800, false); }).code, Code::notOwned);

  auto again = create(1280, 800);
  again.reset();
  EXPECT_EQ(world.removed, 2) << "dropping the last reference releases it";

  // One left by another process.
  world.others.push_back(physical("OLD", 9, 1920, 0, 800, 600));
  world.others.back().vendor = OwnDisplayIdentity::vendor;
  world.others.back().product = OwnDisplayIdentity::product;
  world.publish();
  EXPECT_EQ(failureOf([&] { create(1280, 800); }), exists);
}

TEST_F(VirtualDisplayLibrary, TakesTheCanvasBackWhenAnotherDisplayChangesMeanwhile) {
  world.onPlace = [&] { world.others[0].width = 1280; };
  EXPECT_EQ(failureOf([&] { create(1280, 800); }),
            (VantileVirtualDisplayError{Code::otherDisplayChanged, "An existing display changed"}));
  EXPECT_FALSE(world.canvas);
  EXPECT_EQ(world.removed, 1);
  world.onPlace = [] {};
  EXPECT_TRUE(create(1280, 800)) << "a failed create left nothing locked";
}

TEST_F(VirtualDisplayLibrary, PutsTheOldModeBackWhenAResizeIsRefused) {
  const auto canvas = create(1280, 800);
  world.refusedWidth = 1600;
  EXPECT_EQ(failureOf([&] { canvas->resize(1600, 900, true); }).code, Code::settings);
  ASSERT_EQ(world.applied.size(), 3U);
  EXPECT_EQ(world.applied.back().width, 1280U);
  EXPECT_FALSE(world.applied.back().hiDPI);
  EXPECT_EQ(canvas->readLiveState().logicalWidth, 1280U);

  canvas->resize(1024, 640, true);
  EXPECT_EQ(canvas->readLiveState().pixelWidth, 2048U);
  EXPECT_EQ(world.canvas->boundsX, 1920) << "it stays where it was";
}

TEST_F(VirtualDisplayLibrary, MakesNoCanvasWithoutAProbe) {
  std::filesystem::remove(world.probe());
  EXPECT_EQ(failureOf([&] { create(1280, 800); }).code, Code::alreadyExists);
  EXPECT_TRUE(world.applied.empty());
}

}  // namespace
}  // namespace zavo
