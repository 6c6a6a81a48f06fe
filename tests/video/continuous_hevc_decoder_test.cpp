#include "companion/continuous_hevc_decoder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

extern "C" {
#include <libavutil/error.h>
}

#include "companion/bitrate_controller.h"
#include "companion/continuous_video_client.h"
#include "companion/decode_gate.h"
#include "platform/linux/x265_video_codec.h"
#include "support/errors.h"
#include "video/planar_picture.h"

namespace zavo {
namespace {

using enum ContinuousHEVCDecodeErrorCase;

// A short stream of small pictures: a keyframe, three delta units, a keyframe, a delta unit.
std::vector<ContinuousHEVCAccessUnit> stream(int framesPerSecond = 30) {
  X265VideoCodec codec;
  auto encoder = codec.makeEncoder(
      {.width = 320, .height = 180, .framesPerSecond = framesPerSecond, .bitRate = 1'000'000});
  std::vector<ContinuousHEVCAccessUnit> units;
  for (std::uint64_t sequence = 1; sequence <= 6; ++sequence) {
    std::vector<std::uint8_t> bgra(320 * 180 * 4, static_cast<std::uint8_t>(sequence * 30));
    PlanarPicture picture({320, 180});
    picture.convert({bgra.data(), 320, 180, 320 * 4, Uptime()});
    auto encoded = encoder->encode(picture.view(), sequence == 1 || sequence == 5);
    if (!encoded) encoded = encoder->flush();
    units.push_back({.sequence = sequence,
                     .width = 320,
                     .height = 180,
                     .framesPerSecond = framesPerSecond,
                     .timestampMicroseconds = 1000 * sequence,
                     .keyframe = encoded->keyframe,
                     .parameterSets = encoded->parameterSets,
                     .bytes = encoded->bytes});
  }
  return units;
}

ContinuousHEVCDecodeError failure(ContinuousHEVCDecodeErrorCase code) { return {code}; }

TEST(ContinuousDecoder, DecodesAStreamInOrderFromItsFirstKeyframe) {
  const auto units = stream();
  ContinuousHEVCDecoder decoder;
  EXPECT_ERROR(decoder.decode(units[1]), failure(keyframeRequired));
  for (const auto& unit : units) {
    const auto frame = decoder.decode(unit);
    EXPECT_EQ(frame.sequence, unit.sequence);
    EXPECT_EQ(frame.presentationMicroseconds, 1000 * (unit.sequence - 1));
    EXPECT_EQ(frame.picture.width(), 320);
  }
  EXPECT_ERROR(decoder.decode(units[5]), failure(staleFrame));
}

TEST(ContinuousDecoder, RecoversFromAGapOnlyAtAKeyframe) {
  const auto units = stream();
  ContinuousHEVCDecoder decoder;
  decoder.decode(units[0]);
  EXPECT_ERROR(decoder.decode(units[2]), failure(keyframeRequired));
  EXPECT_ERROR(decoder.decode(units[3]), failure(keyframeRequired));
  decoder.decode(units[4]);
  decoder.decode(units[5]);
}

TEST(ContinuousDecoder, RefusesUnitsThatBreakTheStreamsRules) {
  const auto units = stream();
  const std::vector<std::function<void(ContinuousHEVCAccessUnit&)>> breaks{
      [](auto& unit) {
        unit.keyframe = false;
        unit.parameterSets.clear();
      },
      [](auto& unit) { unit.width = 321; },
      [](auto& unit) { unit.framesPerSecond = 25; },
      [](auto& unit) { unit.height = 2882; },
      [](auto& unit) { unit.parameterSets.pop_back(); },
      [](auto& unit) { unit.parameterSets[2] = unit.parameterSets[1]; },
      [](auto& unit) { unit.parameterSets[0] = Bytes(16'385, 0x40); },
      [](auto& unit) {
        unit.width = 640;
        unit.height = 360;
      },
  };
  for (std::size_t index = 0; index < breaks.size(); ++index) {
    ContinuousHEVCDecoder decoder;
    auto unit = units[0];
    breaks[index](unit);
    EXPECT_ERROR(decoder.decode(unit), failure(invalidFrame)) << index;
    // And then it waits for a keyframe.
    decoder.decode(units[0]);
  }
  ContinuousHEVCDecoder decoder;
  decoder.decode(units[0]);
  auto sameTime = units[1];
  sameTime.timestampMicroseconds = units[0].timestampMicroseconds;
  EXPECT_ERROR(decoder.decode(sameTime), failure(invalidFrame));
  EXPECT_ERROR(decoder.decode(units[2]), failure(keyframeRequired));
}

TEST(ContinuousDecoder, RefusesAUnitThatRefersToAPictureItNeverGot) {
  const auto units = stream();
  ContinuousHEVCDecoder decoder;
  decoder.decode(units[0]);
  // In order by its number and time, but coded against the picture of the unit left out.
  auto skipping = units[2];
  skipping.sequence = units[1].sequence;
  skipping.timestampMicroseconds = units[1].timestampMicroseconds;
  EXPECT_ERROR(decoder.decode(skipping),
               (ContinuousHEVCDecodeError{decodeRejected, AVERROR_INVALIDDATA}));
  EXPECT_ERROR(decoder.decode(units[2]), failure(keyframeRequired));
  decoder.decode(units[4]);
}

TEST(ContinuousDecoder, StartsAfreshAfterAResetOfTheGeneration) {
  const auto units = stream();
  ContinuousHEVCDecoder decoder;
  decoder.decode(units[4]);
  EXPECT_ERROR(decoder.decode(units[0]), failure(staleFrame));
  decoder.resetGeneration();
  EXPECT_EQ(decoder.decode(units[0]).presentationMicroseconds, 0u);
}

TEST(ContinuousDecoder, TellsWhatKindOfFailureEndedAStream) {
  using Case = ContinuousHEVCDecodeErrorCase;
  using Failure = ContinuousVideoDecoderFailure;
  const struct {
    ContinuousHEVCDecodeError error;
    Failure failure;
  } cases[] = {
      {{Case::invalidFrame}, Failure::badData},
      {{Case::staleFrame}, Failure::sequence},
      {{Case::keyframeRequired}, Failure::sequence},
      {{Case::hardwareUnavailable}, Failure::unavailable},
      {{Case::decodeTimedOut}, Failure::timeout},
      {{Case::decodeRejected, AVERROR_INVALIDDATA}, Failure::badData},
      {{Case::decodeRejected, AVERROR_PATCHWELCOME}, Failure::badData},
      {{Case::decodeRejected, AVERROR_BUG}, Failure::malfunction},
      {{Case::decodeRejected, AVERROR(ENOMEM)}, Failure::other},
      {{Case::decodeRejected, 0}, Failure::other},
      {{Case::decoderCreationFailed, AVERROR_DECODER_NOT_FOUND}, Failure::unavailable},
      {{Case::decoderCreationFailed, AVERROR(ENOMEM)}, Failure::other},
  };
  for (const auto& [error, failure] : cases) {
    const auto thrown = std::make_exception_ptr(Error<ContinuousHEVCDecodeError>(error));
    EXPECT_EQ(continuousVideoDecoderFailure(thrown), failure) << describe(error);
    EXPECT_EQ(continuousVideoFailureCategory(thrown), ContinuousVideoFailureCategory::decoder);
  }
  const auto other = std::make_exception_ptr(
      Error<ContinuousVideoClientError>(ContinuousVideoClientError::resumeKeyframeRequired));
  EXPECT_EQ(continuousVideoDecoderFailure(other), std::nullopt);
  EXPECT_EQ(continuousVideoFailureCategory(other), ContinuousVideoFailureCategory::other);
}

TEST(DecodeGate, CountsEverySwitch) {
  ContinuousVideoDecodeGate gate;
  gate.setActive(true);
  EXPECT_EQ(gate.state().revision, 0u);
  gate.setActive(false);
  gate.setActive(true);
  EXPECT_TRUE(gate.isActive());
  EXPECT_EQ(gate.state().revision, 2u);
}

TEST(BitrateController, StepsDownAtOnceAndUpSlowly) {
  EXPECT_EQ(VideoBitrateController(0).currentBitRate(), 500'000);
  EXPECT_EQ(VideoBitrateController(10'000'000).currentBitRate(), 8'000'000);

  VideoBitrateController controller(500'000);
  for (int sample = 0; sample < 8; ++sample) controller.record(150.0, 1000, 40.0);
  EXPECT_EQ(controller.currentBitRate(), 600'000);
  for (int sample = 0; sample < 7; ++sample) controller.record(10, 1000, 1);
  controller.record(151, 1000, 1);
  EXPECT_EQ(controller.currentBitRate(), 500'000);
  EXPECT_EQ(controller.goodSampleCount(), 0);

  for (const auto& [start, after] : {std::pair{625'001, 500'000}, std::pair{625'002, 500'001},
                                     std::pair{8'000'000, 6'400'000}}) {
    VideoBitrateController congested(start);
    congested.record(10, 1000, 41);
    EXPECT_EQ(congested.currentBitRate(), after) << start;
  }
  VideoBitrateController top(7'950'000);
  for (int sample = 0; sample < 16; ++sample) top.record(1, 1, 1);
  EXPECT_EQ(top.currentBitRate(), 8'000'000);

  VideoBitrateController invalid(1'000'000);
  for (int sample = 0; sample < 7; ++sample) invalid.record(1, 1, 1);
  using Sample = std::tuple<double, int, double>;
  for (const auto& [roundTrip, bytes, decode] :
       {Sample{1.0, 0, 1.0}, Sample{-1.0, 1, 1.0}, Sample{std::nan(""), 1, 1.0},
        Sample{1.0, 1, std::numeric_limits<double>::infinity()}}) {
    invalid.record(roundTrip, bytes, decode);
    EXPECT_EQ(invalid.goodSampleCount(), 0);
  }
  EXPECT_EQ(invalid.currentBitRate(), 1'000'000);
}

}  // namespace
}  // namespace zavo
