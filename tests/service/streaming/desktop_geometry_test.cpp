#include "service/streaming/desktop_geometry.h"

#include <gtest/gtest.h>

namespace zavo {
namespace {

using namespace VideoStreamDesktopPolicy;

const ScreenDisplay retina{.id = 1,
                           .uuid = "0A1B2C3D-0000-4000-8000-000000000001",
                           .isMain = true,
                           .pixelWidth = 3024,
                           .pixelHeight = 1964,
                           .pointWidth = 1512,
                           .pointHeight = 982};
const ScreenDisplay side{.id = 2,
                         .uuid = "0A1B2C3D-0000-4000-8000-000000000002",
                         .x = 1512,
                         .pixelWidth = 1920,
                         .pixelHeight = 1080,
                         .pointWidth = 1920,
                         .pointHeight = 1080};

VideoStreamExpectedDesktop expected(std::int64_t width, std::int64_t height,
                                    std::optional<VideoStreamDesktopTarget> target = {}) {
  return {width, height, std::move(target)};
}

TEST(DesktopPolicy, AllowsAnythingWithoutAnExpectation) {
  EXPECT_TRUE(allowsStart(std::nullopt, std::nullopt));
  EXPECT_TRUE(allowsCapture(std::nullopt, std::nullopt, {}));
}

TEST(DesktopPolicy, MatchesEitherPixelsOrPoints) {
  const auto geometry = VideoStreamDesktopGeometry::of(std::nullopt, {retina});
  ASSERT_TRUE(geometry);
  EXPECT_TRUE(allowsStart(expected(3024, 1964), geometry));
  EXPECT_TRUE(allowsStart(expected(1512, 982), geometry));
  EXPECT_FALSE(allowsStart(expected(1920, 1080), geometry));
  const VideoStreamDesktopCapture capture{1, 3024, 1964, 1512, 982};
  EXPECT_TRUE(allowsCapture(expected(1512, 982), geometry, capture));
  auto elsewhere = capture;
  elsewhere.displayID = 2;
  EXPECT_FALSE(allowsCapture(expected(1512, 982), geometry, elsewhere));
}

TEST(DesktopPolicy, FindsATargetWhateverTheCaseOfItsUUID) {
  const VideoStreamDesktopTarget target{2, "0a1b2c3d-0000-4000-8000-000000000002"};
  const auto geometry = VideoStreamDesktopGeometry::of(target, {retina, side});
  ASSERT_TRUE(geometry);
  EXPECT_EQ(geometry->pixelWidth, 1920);
  EXPECT_TRUE(allowsStart(expected(1920, 1080, target), geometry));
  EXPECT_FALSE(allowsStart(expected(1920, 1080), geometry));

  EXPECT_FALSE(VideoStreamDesktopGeometry::of(VideoStreamDesktopTarget{3, target.uuid}, {retina}));
  EXPECT_FALSE(VideoStreamDesktopGeometry::of(VideoStreamDesktopTarget{0, target.uuid}, {side}));
  auto noMain = side;
  EXPECT_FALSE(VideoStreamDesktopGeometry::of(target, {noMain}));
  auto huge = retina;
  huge.pixelWidth = 32'769;
  EXPECT_FALSE(VideoStreamDesktopGeometry::of(std::nullopt, {huge}));
}

TEST(DesktopPolicy, CallsADesktopUnstableWhenItsDisplaysChange) {
  const auto alone = *VideoStreamDesktopGeometry::of(std::nullopt, {retina});
  EXPECT_TRUE(isStable(alone, VideoStreamDesktopGeometry::of(std::nullopt, {retina})));
  EXPECT_FALSE(isStable(alone, VideoStreamDesktopGeometry::of(std::nullopt, {retina, side})));
  EXPECT_FALSE(isStable(alone, std::nullopt));

  // With a target only that display counts.
  const VideoStreamDesktopTarget target{1, retina.uuid};
  const auto targeted = *VideoStreamDesktopGeometry::of(target, {retina});
  EXPECT_TRUE(isStable(targeted, VideoStreamDesktopGeometry::of(target, {retina, side})));
  auto resized = retina;
  resized.pixelWidth = 2048;
  EXPECT_FALSE(isStable(targeted, VideoStreamDesktopGeometry::of(target, {resized})));
  auto unread = targeted;
  unread.targetDisplayUUID = "";
  EXPECT_FALSE(unread.hasActiveTargetDisplay());
}

}  // namespace
}  // namespace zavo
