#include "core/requests/poll_video.h"

#include <cmath>

#include "support/errors.h"
#include "support/form.h"

namespace zavo {
namespace {

using Frame = HelperVideoFrame;
using enum HelperVideoValidationError;

Bytes nal(int type, std::size_t size = 2) {
  Bytes unit(size, 1);
  unit.front() = static_cast<std::uint8_t>(type << 1);
  return unit;
}

Bytes prefixed(const Bytes& unit) {
  Bytes length;
  appendBigEndian(length, static_cast<std::uint32_t>(unit.size()));
  return length + unit;
}

Frame validFrame() {
  return {1,
          1920,
          1080,
          32'768,
          5,
          7,
          {nal(34), nal(32), nal(33)},
          prefixed(nal(35)) + prefixed(nal(20)),
          1.5,
          0};
}

TEST(PollVideoRequest, TakesItsDefaultBitRateFromTheProfile) {
  const auto bitRate = [](const char* text) {
    return fromJSONText<HelperVideoRequest>(text).targetBitRate;
  };
  EXPECT_EQ(bitRate(R"({"action":"frame"})"), 2'000'000);
  EXPECT_EQ(bitRate(R"({"action":"frame","profile":"enhanced"})"), 6'000'000);

  expectForm(HelperVideoRequest{}, R"({"action":"frame","targetBitRate":2000000})");
  expectForm(HelperVideoRequest{HelperVideoAction::stop, 4, HelperVideoProfile::enhanced, 1},
             R"({"action":"stop","afterSequence":4,"profile":"enhanced","targetBitRate":1})");
}

TEST(PollVideoVersion, HasProfilesFromVersionTwo) {
  using HelperVideoVersion::supportsProfiles;
  EXPECT_FALSE(supportsProfiles(std::nullopt) || supportsProfiles(1));
  EXPECT_TRUE(supportsProfiles(2) && supportsProfiles(3));
}

TEST(PollVideoFrame, IsValidatedWhenWrittenAndWhenRead) {
  HelperVideoResponse response{HelperVideoStatus::frame, validFrame()};
  const std::string text =
      R"({"frame":{"bytes":"AAAAAkYBAAAAAigB","captureUnixMilliseconds":0,"displayID":7,)"
      R"("encodingMilliseconds":1.5,"height":1080,"parameterSets":["RAE=","QAE=","QgE="],)"
      R"("sequence":1,"sourceHeight":5,"sourceWidth":32768,"width":1920},"status":"frame"})";
  expectForm(response, text);

  EXPECT_ERROR(fromJSONText<HelperVideoResponse>(replaced(text, "1080", "1081")),
               invalidOutputDimensions);
  response.frame->sequence = 0;
  EXPECT_ERROR(json::encode(response), invalidSequence);
  EXPECT_STREQ(Error(missingIDR).what(), "helper video frame has no IDR picture");
}

TEST(PollVideoFrame, NamesWhatIsWrongWithIt) {
  const std::pair<void (*)(Frame&), std::optional<HelperVideoValidationError>> cases[] = {
      {[](Frame& f) { f.width = f.height = 2; }, std::nullopt},
      {[](Frame& f) { f.width = 1919; }, invalidOutputDimensions},
      {[](Frame& f) { f.width = 1922; }, invalidOutputDimensions},
      {[](Frame& f) { f.height = 0; }, invalidOutputDimensions},
      {[](Frame& f) { f.sourceWidth = 32'769; }, invalidSourceDimensions},
      {[](Frame& f) { f.sourceHeight = 1; }, invalidSourceDimensions},
      {[](Frame& f) { f.displayID = 0; }, invalidDisplayID},
      {[](Frame& f) { f.parameterSets.pop_back(); }, invalidParameterSetCount},
      {[](Frame& f) { f.parameterSets[1].clear(); }, invalidParameterSetSize},
      {[](Frame& f) { f.parameterSets[1] = nal(32, 16'385); }, invalidParameterSetSize},
      {[](Frame& f) {
         f.parameterSets = {nal(32, 16'384), nal(33, 16'384), nal(34, 1)};
       },
       parameterSetsTooLarge},
      {[](Frame& f) { f.parameterSets[1] = nal(39); }, invalidParameterSetType},
      {[](Frame& f) { f.parameterSets[1] = nal(33); }, duplicateParameterSetType},
      {[](Frame& f) { f.bytes.clear(); }, invalidEncodedByteCount},
      {[](Frame& f) { f.bytes = prefixed(nal(19, 393'212)); }, std::nullopt},
      {[](Frame& f) { f.bytes = prefixed(nal(19, 393'213)); }, invalidEncodedByteCount},
      {[](Frame& f) { append(f.bytes, Bytes(3)); }, incompleteNALLength},
      {[](Frame& f) { append(f.bytes, Bytes(4)); }, zeroLengthNAL},
      {[](Frame& f) { f.bytes.pop_back(); }, nalExceedsAccessUnit},
      {[](Frame& f) { append(f.bytes, prefixed(nal(21))); }, referenceDependentPicture},
      {[](Frame& f) { f.bytes = prefixed(nal(39)); }, missingIDR},
      {[](Frame& f) { f.encodingMilliseconds = -0.0; }, std::nullopt},
      {[](Frame& f) { f.encodingMilliseconds = NAN; }, invalidEncodingMilliseconds},
      {[](Frame& f) { f.captureUnixMilliseconds = -0.5; }, invalidCaptureTimestamp},
  };
  for (const auto& [change, expected] : cases) {
    Frame frame = validFrame();
    change(frame);
    EXPECT_ERROR(frame.validate(), expected);
  }
}

}  // namespace
}  // namespace zavo
