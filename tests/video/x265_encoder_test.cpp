#include "platform/linux/x265_video_codec.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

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

double lumaPSNR(const std::vector<std::uint8_t>& a, const std::uint8_t* b) {
  double squares = 0;
  for (std::size_t at = 0; at < a.size(); ++at) squares += std::pow(double(a[at]) - b[at], 2);
  return 10 * std::log10(255.0 * 255.0 * static_cast<double>(a.size()) / std::max(squares, 1.0));
}

TEST(X265Encoder, EncodesAPictureAtRestSharply) {
  constexpr int width = 1920;
  constexpr int height = 1080;
  std::vector<std::uint8_t> bgra(width * height * 4, 0xf4);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      if (y % 18 < 11 && (x / 8 + y / 18) % 5 != 0 && x % 8 < 6)
        for (int channel = 0; channel < 3; ++channel) bgra[(y * width + x) * 4 + channel] = 0x20;
  PlanarPicture picture({width, height});
  picture.convert({bgra.data(), width, height, width * 4, Uptime()});
  const std::vector<std::uint8_t> source(picture.view().y, picture.view().y + width * height);

  X265VideoCodec codec;
  auto encoder = codec.makeEncoder(
      {.width = width, .height = height, .framesPerSecond = 60, .bitRate = 12'000'000});
  const auto paced = encoder->encode(picture.view(), true);
  const auto still = encoder->encode(picture.view(), true, VideoEncoder::Quality::still);
  const auto decode = [](const EncodedVideoUnit& unit) {
    HEVCSession::Result outcome;
    auto session = HEVCSession::open(*orderedParameterSets(unit.parameterSets), outcome);
    return DecodedPicture(session->decode(unit.bytes, true).picture).luma();
  };
  const double pacedPSNR = lumaPSNR(decode(paced), source.data());
  const double stillPSNR = lumaPSNR(decode(still), source.data());
  EXPECT_GE(stillPSNR, 38) << pacedPSNR;
  EXPECT_GT(stillPSNR, pacedPSNR);
}

TEST(X265Encoder, FollowsAChangeOfBitRate) {
  X265VideoCodec codec;
  auto encoder =
      codec.makeEncoder({.width = 640, .height = 360, .framesPerSecond = 30, .bitRate = 500'000});
  const auto bytesOf = [&](int pictures, int seed) {
    std::size_t total = 0;
    for (int index = 0; index < pictures; ++index) {
      std::mt19937 random(static_cast<std::uint32_t>(index * 31 + seed));
      std::vector<std::uint8_t> bgra(640 * 360 * 4);
      for (auto& byte : bgra) byte = static_cast<std::uint8_t>(random());
      PlanarPicture picture({640, 360});
      picture.convert({bgra.data(), 640, 360, 640 * 4, Uptime()});
      total += encoder->encode(picture.view(), index == 0).bytes.size();
    }
    return total;
  };
  const std::size_t slow = bytesOf(30, 1);
  encoder->setBitRate(8'000'000);
  const std::size_t fast = bytesOf(30, 2);
  EXPECT_GT(fast, slow * 3) << slow << " " << fast;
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
