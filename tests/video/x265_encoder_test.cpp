#include "platform/linux/x265_video_codec.h"

#include <gtest/gtest.h>

#include "companion/hevc_session.h"
#include "core/stream/access_unit.h"
#include "support/errors.h"
#include "video/planar_picture.h"

namespace zavo {
namespace {

PlanarPicture pictureOf(int width, int height, std::uint8_t shade) {
  std::vector<std::uint8_t> bgra(static_cast<std::size_t>(width) * height * 4, shade);
  for (std::size_t at = 0; at < bgra.size(); at += 4 * 97) bgra[at] = 255;
  PlanarPicture picture({width, height});
  picture.convert({bgra.data(), width, height, width * 4, Uptime()});
  return picture;
}

TEST(X265Encoder, GivesOneUnitForEachPictureAndAnIDRKeyframeWhenAsked) {
  X265VideoCodec codec;
  auto encoder =
      codec.makeEncoder({.width = 640, .height = 360, .framesPerSecond = 60, .bitRate = 2'000'000});
  using ContinuousHEVCNALInspector::containsIDR;
  const auto first = encoder->encode(pictureOf(640, 360, 10).view(), true);
  EXPECT_TRUE(first.keyframe);
  EXPECT_EQ(first.parameterSets.size(), 3u);
  EXPECT_TRUE(containsIDR(first.bytes));
  for (std::uint8_t shade = 20; shade < 60; shade += 10) {
    const auto delta = encoder->encode(pictureOf(640, 360, shade).view(), false);
    EXPECT_FALSE(delta.keyframe);
    EXPECT_TRUE(delta.parameterSets.empty());
    EXPECT_FALSE(containsIDR(delta.bytes));
  }
  const auto again = encoder->encode(pictureOf(640, 360, 70).view(), true);
  EXPECT_TRUE(again.keyframe && containsIDR(again.bytes));

  // The stream says how its colours are meant, so the decoder converts them as they were drawn.
  HEVCSession::Result outcome;
  auto session = HEVCSession::open(*orderedParameterSets(again.parameterSets), outcome);
  ASSERT_TRUE(session);
  const auto decoded = session->decode(again.bytes, true);
  ASSERT_EQ(decoded.outcome, HEVCSession::Outcome::ok);
  const auto bgra = DecodedPicture(decoded.picture).bgra();
  EXPECT_NEAR(bgra[4 * 5 + 1], 70, 3);
}

TEST(X265Encoder, MakesEveryPictureAKeyframeWhenIntraOnly) {
  X265VideoCodec codec;
  auto encoder =
      codec.makeEncoder({.width = 320, .height = 180, .bitRate = 1'000'000, .intraOnly = true});
  for (std::uint8_t shade = 0; shade < 40; shade += 10)
    EXPECT_TRUE(encoder->encode(pictureOf(320, 180, shade).view(), false).keyframe);
}

TEST(X265Encoder, RefusesSettingsItCannotEncode) {
  X265VideoCodec codec;
  EXPECT_ERROR(codec.makeEncoder({.width = 641, .height = 360, .bitRate = 1'000'000}),
               VideoCodecError::hardwareUnavailable);
}

}  // namespace
}  // namespace zavo
