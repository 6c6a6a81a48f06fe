#include "platform/linux/x265_video_codec.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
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

// A picture's unit, whether the encoder gives it out at once or holds it for a while.
EncodedVideoUnit encodeAlone(VideoEncoder& encoder, const VideoPicture& picture, bool keyframe,
                             VideoEncoder::Quality quality = VideoEncoder::Quality::paced) {
  auto unit = encoder.encode(picture, keyframe, quality);
  if (!unit) unit = encoder.flush();
  if (!unit) throw std::runtime_error("no unit");
  EXPECT_EQ(unit->picture, picture.number);
  EXPECT_FALSE(encoder.flush());
  return std::move(*unit);
}

// general_profile_idc of a bare SPS: after the NAL header, four bits of VPS id, three of sub-layers
// and one of nesting, then two of profile space and one of tier.
int profileOf(const Bytes& sps) { return sps.size() > 3 ? sps[3] & 0x1f : -1; }

TEST(X265Encoder, HoldsAtMostOnePictureAndGivesEveryUnitOutInOrder) {
  X265VideoCodec codec;
  auto encoder =
      codec.makeEncoder({.width = 640, .height = 360, .framesPerSecond = 60, .bitRate = 2'000'000});
  using ContinuousHEVCNALInspector::containsIDR;
  std::vector<EncodedVideoUnit> units;
  std::vector<bool> keyframesAsked;
  const auto take = [&](std::optional<EncodedVideoUnit> unit) {
    if (unit) units.push_back(std::move(*unit));
  };
  // Runs of a moving screen, each ended by a still one whose last picture is flushed out.
  std::int64_t number = 0;
  for (const int run : {1, 5, 2, 7}) {
    for (int index = 0; index < run; ++index) {
      auto picture = pictureOf(640, 360, static_cast<std::uint8_t>(10 + 7 * number));
      VideoPicture view = picture.view();
      view.number = ++number;
      const bool keyframe = number == 1 || number == 9;
      keyframesAsked.push_back(keyframe);
      take(encoder->encode(view, keyframe));
      // Everything before the picture just given has come out.
      EXPECT_GE(std::ssize(units), number - 1);
    }
    take(encoder->flush());
    EXPECT_EQ(std::ssize(units), number);
    EXPECT_FALSE(encoder->flush());
  }

  HEVCSession::Result outcome;
  ASSERT_TRUE(units.front().keyframe);
  auto session = HEVCSession::open(*orderedParameterSets(units.front().parameterSets), outcome);
  ASSERT_TRUE(session);
  for (std::size_t at = 0; at < units.size(); ++at) {
    const EncodedVideoUnit& unit = units[at];
    EXPECT_EQ(unit.picture, static_cast<std::int64_t>(at + 1));
    // Where asked, and where the screen turns into a video, each picture being new.
    if (keyframesAsked[at]) {
      EXPECT_TRUE(unit.keyframe) << at;
    }
    EXPECT_EQ(containsIDR(unit.bytes), unit.keyframe) << at;
    EXPECT_EQ(unit.parameterSets.empty(), !unit.keyframe) << at;
    const auto decoded = session->decode(unit.bytes, unit.keyframe);
    ASSERT_EQ(decoded.outcome, HEVCSession::Outcome::ok) << at;
    // The stream says how its colours are meant, so the decoder converts them as they were drawn.
    EXPECT_NEAR(DecodedPicture(decoded.picture).bgra()[4 * 5 + 1],
                10.0 + 7.0 * static_cast<double>(at), 3)
        << at;
  }
}

TEST(X265Encoder, MarksEveryStreamAsMainProfile) {
  X265VideoCodec codec;
  for (const bool intraOnly : {false, true}) {
    auto encoder = codec.makeEncoder(
        {.width = 320, .height = 180, .bitRate = 1'000'000, .intraOnly = intraOnly});
    for (std::uint8_t shade = 0; shade < 30; shade += 10) {
      auto picture = pictureOf(320, 180, shade);
      const auto unit = encodeAlone(*encoder, picture.view(), true);
      ASSERT_EQ(unit.parameterSets.size(), 3u);
      EXPECT_EQ(profileOf(unit.parameterSets[1]), 1) << intraOnly;
    }
  }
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
  const auto paced = encodeAlone(*encoder, picture.view(), true);
  const auto still = encodeAlone(*encoder, picture.view(), true, VideoEncoder::Quality::still);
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
  std::vector<EncodedVideoUnit> units;
  const auto bytesOf = [&](int pictures, int seed) {
    std::size_t total = 0;
    for (int index = 0; index < pictures; ++index) {
      std::mt19937 random(static_cast<std::uint32_t>(index * 31 + seed));
      std::vector<std::uint8_t> bgra(640 * 360 * 4);
      for (auto& byte : bgra) byte = static_cast<std::uint8_t>(random());
      PlanarPicture picture({640, 360});
      picture.convert({bgra.data(), 640, 360, 640 * 4, Uptime()});
      units.push_back(encodeAlone(*encoder, picture.view(), seed == 1 && index == 0));
      total += units.back().bytes.size();
    }
    return total;
  };
  const std::size_t slow = bytesOf(30, 1);
  encoder->setBitRate(8'000'000);
  const std::size_t fast = bytesOf(30, 2);
  EXPECT_GT(fast, slow * 3) << slow << " " << fast;
}

// Rows of strokes like those of text on a page taller than the picture, which a stream scrolls
// through.
std::vector<std::uint8_t> pageOfText(int width, int height) {
  std::vector<std::uint8_t> page(static_cast<std::size_t>(width) * height, 235);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      if (y % 18 < 12 && x % 8 < 6 && (x * 3 + y * 5 + (y / 18) * 7 + x / 8) % 4 != 0)
        page[static_cast<std::size_t>(y) * width + x] = 30;
  return page;
}

// A picture in grey of these rows of luma, the `number`th of a stream.
VideoPicture greyPicture(const std::uint8_t* luma, const std::vector<std::uint8_t>& chroma,
                         int width, int height, std::int64_t number) {
  return {.width = width,
          .height = height,
          .y = luma,
          .u = chroma.data(),
          .v = chroma.data(),
          .strideY = width,
          .strideU = width / 2,
          .strideV = width / 2,
          .number = number};
}

// The picture of a page scrolled down by `row` rows, the `number`th of a stream, in grey.
VideoPicture scrolledPage(const std::vector<std::uint8_t>& page,
                          const std::vector<std::uint8_t>& chroma, int width, int height, int row,
                          std::int64_t number) {
  return greyPicture(page.data() + static_cast<std::size_t>(row) * width, chroma, width, height,
                     number);
}

// Five seconds of a 640 x 360 stream at 30 pictures a second through a page of text, scrolled
// down by `rowOf` the picture's index; `take` sees every unit that comes out.
void scrollThrough(std::int64_t bitRate, auto rowOf, auto keyframeAt,
                   const std::function<void(std::optional<EncodedVideoUnit>)>& take) {
  constexpr int width = 640;
  constexpr int height = 360;
  const auto page = pageOfText(width, height * 3);
  const std::vector<std::uint8_t> chroma(width * height / 4, 128);
  X265VideoCodec codec;
  auto encoder = codec.makeEncoder(
      {.width = width, .height = height, .framesPerSecond = 30, .bitRate = bitRate});
  for (int index = 0; index < 150; ++index)
    take(encoder->encode(
        scrolledPage(page, chroma, width, height, rowOf(index) % (2 * height), index + 1),
        keyframeAt(index)));
  take(encoder->flush());
}

TEST(X265Encoder, KeepsTheKeyframesOfARunningStreamToAQuarterSecondOfItsRate) {
  constexpr std::int64_t bitRate = 400'000;
  std::vector<std::size_t> keyframes;
  scrollThrough(
      bitRate, [](int index) { return index * 3; }, [](int index) { return index % 30 == 0; },
      [&](std::optional<EncodedVideoUnit> unit) {
        if (unit && unit->keyframe) keyframes.push_back(unit->bytes.size());
      });
  ASSERT_EQ(keyframes.size(), 5u);
  // The first finds out what a keyframe of this screen costs; x265 alone gives every one the same.
  constexpr std::size_t budget = bitRate / 8 / 4;
  for (std::size_t at = 1; at < keyframes.size(); ++at)
    EXPECT_LE(keyframes[at], budget * 5 / 4) << at << " of " << keyframes[0];
}

TEST(X265Encoder, HoldsEveryPictureOfAStarvedStreamToWhatTheStreamCanPayFor) {
  // Well below a hundredth of a bit a pixel.
  constexpr std::int64_t bitRate = 40'000;
  std::size_t largest = 0;
  // A line of text at a time, after pictures that have not changed, as a reader scrolls.
  scrollThrough(
      bitRate, [](int index) { return index / 6 * 18; }, [](int index) { return index == 0; },
      [&](std::optional<EncodedVideoUnit> unit) {
        if (unit && !unit->keyframe) largest = std::max(largest, unit->bytes.size());
      });
  // Two seconds of the stream.
  EXPECT_LE(largest, bitRate / 8 * 2);
}

TEST(X265Encoder, GivesABusyScreenKeyframesNoFinerThanItsPicturesAfterAStillOne) {
  constexpr int width = 640;
  constexpr int height = 360;
  constexpr std::int64_t bitRate = 2'000'000;
  constexpr std::size_t budget = bitRate / 8 / 4;
  const std::vector<std::uint8_t> still(width * height, 100);
  const std::vector<std::uint8_t> chroma(width * height / 4, 128);
  std::vector<std::vector<std::uint8_t>> noise(3, std::vector<std::uint8_t>(width * height));
  std::mt19937 random(1);
  for (auto& picture : noise)
    for (auto& pixel : picture) pixel = static_cast<std::uint8_t>(random());
  // A still screen, then a busy one: with a keyframe every sixth picture, or with every picture
  // one, as where pictures come further apart than keyframes.
  for (const int keyframeEvery : {6, 1}) {
    X265VideoCodec codec;
    auto encoder = codec.makeEncoder(
        {.width = width, .height = height, .framesPerSecond = 30, .bitRate = bitRate});
    std::optional<double> deltaQuantizer;
    for (int index = 0; index < 12; ++index) {
      const auto& luma = index == 0 ? still : noise[index % noise.size()];
      const auto unit =
          encodeAlone(*encoder, greyPicture(luma.data(), chroma, width, height, index + 1),
                      index % keyframeEvery == 0);
      if (!unit.keyframe) deltaQuantizer = unit.quantizer;
      if (index == 0 || !unit.keyframe) continue;
      // The still screen's keyframe cost next to nothing; the busy screen's is never near lossless
      // for it, and so never many times its budget nor finer than the pictures around it.
      EXPECT_LE(unit.bytes.size(), 3 * budget) << keyframeEvery << ": " << index;
      if (deltaQuantizer) {
        EXPECT_GE(unit.quantizer, *deltaQuantizer - 1) << index;
      }
    }
  }
}

TEST(X265Encoder, CodesAnotherWindowInFrontAsCoarselyAsAKeyframe) {
  constexpr int width = 640;
  constexpr int height = 360;
  constexpr std::int64_t bitRate = 2'000'000;
  const auto page = pageOfText(width, height * 3);
  // Another page: the same lines of text mirrored.
  auto other = page;
  for (int y = 0; y < height * 3; ++y)
    std::reverse(other.begin() + y * width, other.begin() + (y + 1) * width);
  const std::vector<std::uint8_t> chroma(width * height / 4, 128);
  X265VideoCodec codec;
  auto encoder = codec.makeEncoder(
      {.width = width, .height = height, .framesPerSecond = 30, .bitRate = bitRate});
  std::vector<std::size_t> sizes;
  // A second of text scrolling a row at a time, with a keyframe first, then the other page.
  for (int index = 0; index < 32; ++index) {
    const auto& shown = index < 30 ? page : other;
    sizes.push_back(encodeAlone(*encoder,
                                scrolledPage(shown, chroma, width, height, index, index + 1),
                                index == 0)
                        .bytes.size());
  }
  // It cost about what a keyframe may, a quarter of a second of the stream.
  EXPECT_LE(sizes[30], bitRate / 8 / 4 * 3 / 2);
}

TEST(X265Encoder, DecodesAPageThatScrollsAndAVideoInOneStreamAsTheyWereShown) {
  constexpr int width = 640;
  constexpr int height = 360;
  const auto page = pageOfText(width, height * 3);
  // A video: parts of a larger picture of soft shades, each from elsewhere, so that most of every
  // picture is new.
  constexpr int side = 2 * width;
  std::vector<std::uint8_t> scene(static_cast<std::size_t>(side) * side);
  for (int y = 0; y < side; ++y)
    for (int x = 0; x < side; ++x)
      scene[static_cast<std::size_t>(y) * side + x] = static_cast<std::uint8_t>(
          128 + 60 * std::sin(x / 23.0) * std::cos(y / 31.0) + 40 * std::sin((x + y) / 57.0));
  std::vector<std::uint8_t> frame(static_cast<std::size_t>(width) * height);
  std::mt19937 random(4);
  const std::vector<std::uint8_t> chroma(width * height / 4, 128);
  X265VideoCodec codec;
  auto encoder = codec.makeEncoder(
      {.width = width, .height = height, .framesPerSecond = 30, .bitRate = 4'000'000});
  // Each picture as fine as the next, however fast they come.
  encoder->setQuantizer(30);
  std::unique_ptr<HEVCSession> session;
  std::vector<std::vector<std::uint8_t>> shown;
  std::vector<double> sharpness;
  std::vector<std::int64_t> keyframes;
  const auto decode = [&](std::optional<EncodedVideoUnit> unit) {
    if (!unit) return;
    if (unit->keyframe) {
      keyframes.push_back(unit->picture);
      HEVCSession::Result outcome;
      session = HEVCSession::open(*orderedParameterSets(unit->parameterSets), outcome);
    }
    ASSERT_TRUE(session);
    const auto decoded = session->decode(unit->bytes, unit->keyframe);
    ASSERT_EQ(decoded.outcome, HEVCSession::Outcome::ok) << unit->picture;
    const auto& source = shown[static_cast<std::size_t>(unit->picture - 1)];
    sharpness.push_back(lumaPSNR(DecodedPicture(decoded.picture).luma(), source.data()));
    EXPECT_GE(sharpness.back(), 30) << unit->picture;
  };
  // A second of text, a second of a video with a keyframe in it, and text again.
  constexpr int videoFrom = 30;
  constexpr int textAgainFrom = 60;
  for (int index = 0; index < 100; ++index) {
    if (index >= videoFrom && index < textAgainFrom) {
      const int left = static_cast<int>(random() % (side - width));
      const int top = static_cast<int>(random() % (side - height));
      for (int y = 0; y < height; ++y)
        std::copy_n(scene.begin() + static_cast<std::ptrdiff_t>(top + y) * side + left, width,
                    frame.begin() + static_cast<std::ptrdiff_t>(y) * width);
    } else {
      std::copy_n(page.begin() + static_cast<std::ptrdiff_t>(index * 3) * width, frame.size(),
                  frame.begin());
    }
    shown.push_back(frame);
    decode(encoder->encode(greyPicture(shown.back().data(), chroma, width, height, index + 1),
                           index == 0 || index == 45));
  }
  decode(encoder->flush());
  ASSERT_EQ(sharpness.size(), shown.size());
  // The keyframes asked for, and one where the video starts and one where the text comes back, each
  // within a quarter of a second: without the offset filter, which a video goes without, the text
  // would stay about 10 dB less sharp.
  ASSERT_EQ(keyframes.size(), 4u);
  EXPECT_GT(keyframes[1], videoFrom);
  EXPECT_LE(keyframes[1], videoFrom + 8);
  EXPECT_GT(keyframes[3], textAgainFrom);
  EXPECT_LE(keyframes[3], textAgainFrom + 8);
  // The text after the video is as sharp as before it.
  const auto average = [&](int from, int to) {
    double sum = 0;
    for (int at = from; at < to; ++at) sum += sharpness[static_cast<std::size_t>(at)];
    return sum / (to - from);
  };
  EXPECT_GE(average(90, 100), average(20, 30) - 1);
}

TEST(X265Encoder, MakesEveryPictureAKeyframeWhenIntraOnly) {
  X265VideoCodec codec;
  auto encoder =
      codec.makeEncoder({.width = 320, .height = 180, .bitRate = 1'000'000, .intraOnly = true});
  // Each comes out of the call that takes it, for a poll that wants this picture now.
  for (std::uint8_t shade = 0; shade < 40; shade += 10) {
    const auto unit = encoder->encode(pictureOf(320, 180, shade).view(), false);
    ASSERT_TRUE(unit);
    EXPECT_TRUE(unit->keyframe);
  }
}

TEST(X265Encoder, RefusesSettingsItCannotEncode) {
  X265VideoCodec codec;
  EXPECT_ERROR(codec.makeEncoder({.width = 641, .height = 360, .bitRate = 1'000'000}),
               VideoCodecError::hardwareUnavailable);
}

}  // namespace
}  // namespace zavo
