#include "service/displays/mac_display_controller.h"

#include <gtest/gtest.h>

namespace zavo {
namespace {

using Status = HelperDisplayStatus;
using Operation = HelperDisplayRequest::Operation;

constexpr const char* uuidA = "0A000000-0000-4000-8000-000000000001";
constexpr const char* uuidB = "0B000000-0000-4000-8000-000000000002";

HelperDisplayMode mode(std::uint32_t id, std::int64_t width, std::int64_t height,
                       double refreshRate = 60) {
  return {id, width, height, width, height, refreshRate};
}

struct FakeDisplayHardware : DisplayHardware {
  std::vector<DisplayHardwareDisplay> displays() override {
    if (!readable) throwError(DisplayHardwareError::unavailable);
    return list;
  }
  void setMode(std::uint32_t displayID, const HelperDisplayMode& wanted) override {
    switched.push_back(wanted);
    for (auto& display : list)
      if (display.cgDisplayID == displayID) display.currentMode = wanted;
  }
  HelperDisplayMode currentMode(std::uint32_t displayID) override {
    for (const auto& display : list)
      if (display.cgDisplayID == displayID && display.currentMode) return *display.currentMode;
    throwError(DisplayHardwareError::readbackFailed);
  }

  bool readable = true;
  std::vector<DisplayHardwareDisplay> list{
      {.cgDisplayID = 2,
       .uuid = uuidB,
       .name = "  Side  ",
       .isMain = false,
       .currentMode = mode(11, 1280, 1024),
       .modes = {mode(10, 1920, 1080), mode(11, 1280, 1024)}},
      {.cgDisplayID = 1,
       .uuid = uuidA,
       .name = std::nullopt,
       .isMain = true,
       .currentMode = mode(3, 1920, 1080),
       .modes = {mode(3, 1920, 1080), mode(4, 1024, 768), mode(4, 1024, 768)}},
  };
  std::vector<HelperDisplayMode> switched;
};

class DisplayController : public testing::Test {
 protected:
  HelperDisplayCatalog catalog() {
    const auto response = controller.handle({.operation = Operation::list});
    EXPECT_EQ(response.status, Status::listed);
    return response.catalog.value_or(HelperDisplayCatalog{});
  }
  HelperDisplayResponse apply(std::string generation, std::string displayID,
                              HelperDisplayMode wanted) {
    return controller.handle({.operation = Operation::apply,
                              .generation = std::move(generation),
                              .displayID = std::move(displayID),
                              .mode = wanted});
  }

  FakeDisplayHardware* hardware = new FakeDisplayHardware;
  MacDisplayController controller{std::unique_ptr<DisplayHardware>(hardware)};
};

TEST_F(DisplayController, ListsTheDisplaysWithTheirModesInOrder) {
  const HelperDisplayCatalog listed = catalog();
  ASSERT_EQ(listed.displays.size(), 2U);
  const HelperDisplay& first = listed.displays[0];
  EXPECT_EQ(first.id, uuidA);
  EXPECT_EQ(first.name, "Display 0A000000");
  EXPECT_EQ(first.vncDisplayID, 1U);
  EXPECT_TRUE(first.isMain);
  EXPECT_EQ(first.modes, (std::vector{mode(4, 1024, 768), mode(3, 1920, 1080)}));
  EXPECT_EQ(listed.displays[1].name, "Side");
  EXPECT_EQ(listed.generation.size(), 64U);
  EXPECT_EQ(catalog().generation, listed.generation) << "nothing changed in between";
}

TEST_F(DisplayController, LeavesOutWhatCannotBeTrusted) {
  hardware->list[1].uuid = uuidB;
  hardware->list.push_back({.cgDisplayID = 3, .uuid = "0C", .currentMode = mode(1, 0, 768)});
  EXPECT_TRUE(catalog().displays.empty());
  EXPECT_EQ(apply(catalog().generation, uuidB, mode(10, 1920, 1080)).status, Status::unavailable);
  hardware->readable = false;
  EXPECT_EQ(controller.handle({.operation = Operation::list}),
            (HelperDisplayResponse{Status::unavailable, {}}));
  hardware->readable = true;
  hardware->list.clear();
  EXPECT_EQ(controller.handle({.operation = Operation::list}).status, Status::unavailable);
}

TEST_F(DisplayController, ShowsAtMost128ModesAndAlwaysTheCurrentOne) {
  auto& display = hardware->list[0];
  display.modes.clear();
  for (std::uint32_t index = 0; index < 300; ++index)
    display.modes.push_back(mode(100 + index, 640 + index * 2, 480));
  display.currentMode = display.modes.back();
  const auto modes = catalog().displays[1].modes;
  ASSERT_EQ(modes.size(), 128U);
  EXPECT_EQ(modes.back(), display.currentMode);
  EXPECT_EQ(modes[126], mode(226, 892, 480));
}

TEST_F(DisplayController, SwitchesAModeOfTheCatalogue) {
  const HelperDisplayCatalog before = catalog();
  const auto response = apply(before.generation, uuidA, mode(4, 1024, 768));
  ASSERT_EQ(response.status, Status::applied);
  EXPECT_EQ(response.catalog->displays[0].currentMode, mode(4, 1024, 768));
  EXPECT_NE(response.catalog->generation, before.generation);
  EXPECT_EQ(hardware->switched, std::vector{mode(4, 1024, 768)});
}

TEST_F(DisplayController, SwitchesNothingOnABadRequest) {
  const std::string generation = catalog().generation;
  const std::string lower = "0a000000-0000-4000-8000-000000000001";
  const std::vector<std::pair<HelperDisplayResponse, Status>> cases{
      {apply("", uuidA, mode(4, 1024, 768)), Status::failed},
      {apply(std::string(129, 'a'), uuidA, mode(4, 1024, 768)), Status::failed},
      {apply(generation, "display", mode(4, 1024, 768)), Status::failed},
      {apply(generation, uuidA, mode(4, 0, 768)), Status::failed},
      {apply(generation, uuidA, mode(4, 1024, 768, 59.94)), Status::failed},
      {apply(generation, uuidA, mode(5, 1024, 768)), Status::failed},
      {apply(generation, lower, mode(4, 1024, 768)), Status::unavailable},
      {apply(std::string(64, '0'), uuidA, mode(4, 1024, 768)), Status::stale},
  };
  for (const auto& [response, status] : cases) EXPECT_EQ(response.status, status);
  EXPECT_EQ(cases.back().first.catalog, catalog()) << "a stale request sees the catalogue";
  HelperDisplayRequest future{.version = 2, .operation = Operation::list};
  EXPECT_EQ(controller.handle(future).status, Status::failed);
  EXPECT_TRUE(hardware->switched.empty());
}

struct FakeDisplays : Displays {
  std::vector<OnlineDisplay> online() override { return displays; }
  std::vector<DisplayModeInfo> modes(std::uint32_t) override { return offered; }
  void setMode(std::uint32_t, std::uint32_t modeID) override { chosen = modeID; }
  void setOrigin(std::uint32_t, std::int32_t, std::int32_t) override {}

  std::vector<OnlineDisplay> displays;
  std::vector<DisplayModeInfo> offered;
  std::optional<std::uint32_t> chosen;
};

TEST(SystemDisplayHardware, OffersUsableModesAndTheCurrentOneAfterThem) {
  FakeDisplays platform;
  const DisplayModeInfo unusable{7, 720, 480, 720, 480, 60, false};
  platform.offered = {{2, 1920, 1080, 1920, 1080, 60, true},
                      {1, 1280, 720, 1280, 720, 60, true},
                      {1, 1280, 720, 1280, 720, 60, true},
                      unusable};
  platform.displays = {{.id = 9, .uuid = uuidA, .builtIn = true, .currentMode = unusable}};
  SystemDisplayHardware hardware(platform);
  const auto displays = hardware.displays();
  ASSERT_EQ(displays.size(), 1U);
  EXPECT_EQ(displays[0].name, "Built-in Display");
  EXPECT_EQ(displays[0].modes,
            (std::vector{mode(1, 1280, 720), mode(2, 1920, 1080), mode(7, 720, 480)}));

  hardware.setMode(9, mode(2, 1920, 1080));
  EXPECT_EQ(platform.chosen, 2U);
  EXPECT_THROW(hardware.setMode(9, mode(2, 1920, 1080, 50)), Error<DisplayHardwareError>);
}

}  // namespace
}  // namespace zavo
