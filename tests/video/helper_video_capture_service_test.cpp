#include "video/helper_video_capture_service.h"

#include <gtest/gtest.h>

#include "companion/hevc_frame_decoder.h"
#include "core/control/envelope_codec.h"
#include "platform/linux/x265_video_codec.h"
#include "platform/linux/x_screen_capture.h"
#include "support/errors.h"
#include "support/samples.h"
#include "support/screen_painter.h"
#include "support/system.h"

namespace zavo {
namespace {

using enum HelperVideoStatus;

HelperVideoRequest frameRequest(HelperVideoProfile profile = HelperVideoProfile::standard,
                                std::optional<std::uint64_t> after = std::nullopt) {
  return {.action = HelperVideoAction::frame,
          .afterSequence = after,
          .profile = profile,
          .targetBitRate = settingsOf(profile).initialBitRate};
}

struct Denied : MacScreenRecordingPermission {
  bool granted() const override { return false; }
};

class PollMode : public testing::Test {
 protected:
  HelperVideoFrame nextFrame(HelperVideoRequest request) {
    std::optional<HelperVideoFrame> frame;
    EXPECT_TRUE(eventually([&] {
      const auto answer = service.response(request);
      EXPECT_TRUE(answer.status == HelperVideoStatus::frame || answer.status == starting ||
                  answer.status == unchanged)
          << rawValue(answer.status);
      frame = answer.frame;
      return frame.has_value();
    }));
    if (!frame) throw std::runtime_error("no frame");
    return *frame;
  }

  ScreenPainter painter;
  XScreenCapture screen;
  X265VideoCodec codec;
  HelperVideoCaptureService service{screen, codec, screen};
};

TEST_F(PollMode, AnswersAScreenOfNoiseWithFramesWhoseSignedReplyFitsAControlFrame) {
  painter.noise(7);
  EXPECT_EQ(service.response(frameRequest(HelperVideoProfile::enhanced)).status, starting);
  std::uint64_t last = 0;
  for (std::uint32_t round = 0; round < 4; ++round) {
    painter.noise(round);
    const auto frame = nextFrame(frameRequest(HelperVideoProfile::enhanced, last));
    EXPECT_GT(frame.sequence, last);
    last = frame.sequence;
    EXPECT_NO_THROW(frame.validate());
    EXPECT_EQ(frame.width, 1920);
    EXPECT_EQ(frame.height, 1080);
    // Noise this fine needs all the room that the channel gives, and no picture of it, sharpened at
    // rest or not, is much coarser than it must be to fit.
    EXPECT_GT(frame.bytes.size(), HelperVideoLimits::maxEncodedBytes / 2);

    const HelperVideoResponse reply{HelperVideoStatus::frame, frame};
    const auto message = HelperMessageSigner::sign({.sessionID = sample::challenge().sessionID(),
                                                    .requestID = sample::uuid(1),
                                                    .counter = 1,
                                                    .nonce = sample::challenge().nonce(),
                                                    .messageType = HelperMessageType::videoResponse,
                                                    .payload = json::encode(reply)},
                                                   sample::helperKey());
    EXPECT_NO_THROW(HelperControlEnvelopeCodec::encodeFrame({message})) << frame.bytes.size();

    // Each frame decodes by itself.
    HEVCFrameDecoder decoder;
    EXPECT_EQ(decoder.decode(frame).image.size(), 1920u * 1080 * 4);
  }
  // Once the screen is still, and its last picture has been sharpened, nothing more comes.
  EXPECT_TRUE(eventually([&] {
    const auto answer = service.response(frameRequest(HelperVideoProfile::enhanced, last));
    if (answer.frame) {
      EXPECT_GT(answer.frame->bytes.size(), HelperVideoLimits::maxEncodedBytes / 2);
      last = answer.frame->sequence;
    }
    return answer.status == unchanged;
  }));
}

TEST_F(PollMode, ShowsTheDrawnPicture) {
  const auto pattern = testPattern(painter.width(), painter.height(), 2);
  painter.draw(pattern);
  auto frame = nextFrame(frameRequest(HelperVideoProfile::enhanced));
  HEVCFrameDecoder decoder;
  // The picture that has come to rest is the sharp one.
  std::this_thread::sleep_for(0.5s);
  frame = nextFrame(frameRequest(HelperVideoProfile::enhanced, frame.sequence));
  EXPECT_LT(meanDifference(decoder.decode(frame).image, pattern), 6.0);

  auto wrongSize = frame;
  wrongSize.width = 1280;
  wrongSize.height = 720;
  EXPECT_ERROR(decoder.decode(wrongSize), HEVCVideoError{HEVCVideoErrorCase::dimensionMismatch});
  auto noIDR = frame;
  noIDR.sequence = 0;
  EXPECT_ERROR(decoder.decode(noIDR), HelperVideoValidationError::invalidSequence);
}

TEST_F(PollMode, FollowsTheProfileAndRefusesABitRateOutOfRange) {
  painter.fill(0x102030);
  EXPECT_EQ(nextFrame(frameRequest()).width, 1280);
  EXPECT_EQ(nextFrame(frameRequest(HelperVideoProfile::enhanced)).width, 1920);
  auto tooFast = frameRequest();
  tooFast.targetBitRate = 8'000'001;
  EXPECT_EQ(service.response(tooFast).status, invalidRequest);
  EXPECT_EQ(service.response({.action = HelperVideoAction::stop}).status, stopped);
  EXPECT_EQ(service.response(frameRequest()).status, starting);
}

TEST_F(PollMode, StopsWorkingWhenNobodyAsks) {
  painter.fill(0x203040);
  nextFrame(frameRequest());
  OtherThreads threads;
  std::this_thread::sleep_for(HelperVideoCaptureService::idleLimit + 0.5s);
  EXPECT_TRUE(threads.fallAsleep());
  EXPECT_EQ(service.response(frameRequest()).status, starting);
}

TEST_F(PollMode, NeedsThePermission) {
  Denied denied;
  HelperVideoCaptureService refused(screen, codec, denied);
  EXPECT_EQ(refused.response(frameRequest()).status, starting);
  EXPECT_TRUE(
      eventually([&] { return refused.response(frameRequest()).status == permissionRequired; }));
}

}  // namespace
}  // namespace zavo
