#include "video/continuous_video_capture.h"

#include <gtest/gtest.h>

#include "platform/linux/x265_video_codec.h"
#include "platform/linux/x_screen_capture.h"
#include "support/errors.h"
#include "support/screen_painter.h"
#include "support/system.h"
#include "video/stream_decoding.h"

namespace zavo {
namespace {

VideoStreamRequest request(VideoStreamResolution resolution = VideoStreamResolution::p1080,
                           VideoStreamFrameRate rate = VideoStreamFrameRate::fps60) {
  return VideoStreamRequest({.resolution = resolution,
                             .frameRate = rate,
                             .targetBitRate = 12'000'000,
                             .nonce = Bytes(16, 1)});
}

struct Denied : MacScreenRecordingPermission {
  bool granted() const override { return false; }
};

class ContinuousCapture : public testing::Test {
 protected:
  // Waits for the next delivery.
  ContinuousVideoCapture::Delivery nextDelivery() {
    std::optional<ContinuousVideoCapture::Delivery> delivery;
    EXPECT_TRUE(eventually([&] { return (delivery = capture.next()).has_value(); }));
    if (!delivery) throw std::runtime_error("no delivery");
    return std::move(*delivery);
  }

  ContinuousVideoCapture::Delivery take() {
    auto delivery = nextDelivery();
    capture.complete(delivery, true);
    return delivery;
  }

  ScreenPainter painter;
  XScreenCapture screen;
  X265VideoCodec codec;
  ContinuousVideoCapture capture{screen, codec, screen};
};

TEST_F(ContinuousCapture, SendsWhatIsOnTheScreenAndThenEachChange) {
  const auto first = testPattern(painter.width(), painter.height(), 0);
  painter.draw(first);
  const auto description = capture.start(request(), 3);
  EXPECT_EQ(description.width, 1920);
  EXPECT_EQ(description.height, 1080);
  EXPECT_EQ(description.framesPerSecond, 60);

  StreamDecoding stream(3);
  const auto delivery = take();
  ASSERT_FALSE(delivery.fragments.empty());
  EXPECT_TRUE(delivery.fragments.front().isKeyframe);
  const auto picture = stream.decode(delivery);
  EXPECT_TRUE(stream.last.keyframe);
  EXPECT_EQ(stream.last.sequence, 1u);
  EXPECT_LT(meanDifference(picture.picture.bgra(), first), 6.0);

  const auto second = testPattern(painter.width(), painter.height(), 3);
  painter.draw(second);
  // The first picture is sharpened once it has come to rest, then the change follows.
  std::vector<std::uint8_t> shown;
  ASSERT_TRUE(eventually([&] {
    if (auto next = capture.next()) {
      shown = stream.decode(*next).picture.bgra();
      capture.complete(*next, true);
    }
    return !shown.empty() && meanDifference(shown, second) < 6.0;
  }));
  capture.stop();
  EXPECT_ERROR(capture.next(), ContinuousVideoCapture::CaptureFailure::notRunning);
}

TEST_F(ContinuousCapture, GrabsNothingWhileTheScreenIsStill) {
  painter.fill(0x336699);
  capture.start(request(), 1);
  StreamDecoding stream(1);
  stream.decode(take());
  // The picture at rest is sharpened for as long as that takes, however long a slow build takes
  // for it and for a change that the desktop reported late; then nothing happens.
  for (auto quiet = currentUptime(); currentUptime() - quiet < 0.6s;) {
    if (auto delivery = capture.next()) {
      stream.decode(*delivery);
      capture.complete(*delivery, true);
      quiet = currentUptime();
    }
    std::this_thread::sleep_for(5ms);
  }
  const auto before = *capture.statistics();
  std::this_thread::sleep_for(1s);
  const auto after = *capture.statistics();
  EXPECT_EQ(after.rawFramesSeen, before.rawFramesSeen);
  EXPECT_EQ(after.framesEncoded, before.framesEncoded);
  EXPECT_FALSE(capture.next());
  EXPECT_EQ(after.shadowHalfAccepted, 0u);
  EXPECT_FALSE(after.oversamplingEnabled);

  painter.fillRectangle(10, 10, 100, 100, 0xffffff);
  stream.decode(take());
  EXPECT_GT(capture.statistics()->completeCallbacks, before.completeCallbacks);
}

TEST_F(ContinuousCapture, KeepsAtMostTwoUnitsForASlowReaderAndLowersTheFrameRate) {
  capture.start(request(), 1);
  std::uint32_t frame = 0;
  const auto change = [&] {
    painter.fillRectangle(0, 0, 400, 400, ++frame * 0x010305);
    std::this_thread::sleep_for(10ms);
  };
  EXPECT_TRUE(eventually([&] {
    change();
    return capture.statistics()->bufferedFrames == 2;
  }));
  const auto full = *capture.statistics();
  for (int more = 0; more < 30; ++more) change();
  const auto statistics = *capture.statistics();
  EXPECT_EQ(statistics.bufferedFrames, 2);
  EXPECT_EQ(statistics.framesEncoded, full.framesEncoded);
  EXPECT_LT(full.framesEncoded, 5u);
  EXPECT_GT(statistics.rawFramesDropped, full.rawFramesDropped);

  // Nothing was lost in between: the units come out in sequence.
  StreamDecoding stream(1);
  for (std::uint64_t sequence = 1; sequence <= 3; ++sequence) {
    stream.decode(take());
    EXPECT_EQ(stream.last.sequence, sequence);
  }
}

// The real encoder, as slow as a large picture makes it on a busy machine.
class SlowCodec final : public VideoCodec {
 public:
  static constexpr Seconds encodingTime = 60ms;

  std::unique_ptr<VideoEncoder> makeEncoder(const VideoEncoderSettings& settings) const override {
    return std::make_unique<Slow>(codec_.makeEncoder(settings));
  }

 private:
  struct Slow final : VideoEncoder {
    explicit Slow(std::unique_ptr<VideoEncoder> encoder) : real(std::move(encoder)) {}
    std::optional<EncodedVideoUnit> encode(const VideoPicture& picture, bool keyframe,
                                           Quality quality) override {
      std::this_thread::sleep_for(encodingTime);
      return real->encode(picture, keyframe, quality);
    }
    std::optional<EncodedVideoUnit> flush() override { return real->flush(); }
    void setBitRate(std::int64_t bitRate) override { real->setBitRate(bitRate); }
    void setQuantizer(std::optional<int> quantizer) override { real->setQuantizer(quantizer); }
    std::unique_ptr<VideoEncoder> real;
  };

  X265VideoCodec codec_;
};

TEST_F(ContinuousCapture, GrabsOnlyWhatASlowEncoderCanTake) {
  SlowCodec slow;
  ContinuousVideoCapture slowCapture{screen, slow, screen};
  slowCapture.start(request(), 1);
  std::atomic<bool> drawing = true;
  std::thread changes([&] {
    for (std::uint32_t frame = 0; drawing; ++frame) {
      painter.fillRectangle(static_cast<int>(frame % 1500), 200, 300, 300, frame * 0x030507);
      std::this_thread::sleep_for(10ms);
    }
  });
  // A dozen units take about two seconds; a loaded machine is given more.
  std::size_t units = 0;
  for (const Uptime start = currentUptime(); units < 12 && currentUptime() - start < 20s;) {
    if (auto delivery = slowCapture.next()) {
      slowCapture.complete(*delivery, true);
      ++units;
    } else {
      std::this_thread::sleep_for(2ms);
    }
  }
  drawing = false;
  changes.join();
  const auto statistics = *slowCapture.statistics();
  // The encoder is kept busy, with a picture taken just before it is done with the last one.
  // With a change every 10 ms, about five would be grabbed for each one encoded, only to be
  // replaced; a busy machine may make a grab come early now and then.
  EXPECT_EQ(units, 12u);
  EXPECT_LT(statistics.rawFramesDropped, statistics.framesEncoded);
}

TEST_F(ContinuousCapture, SendsAKeyframeAtEachIntervalWhileTheScreenChanges) {
  const Seconds interval = CapturePipeline::Settings{}.keyframeInterval;
  capture.start(request(VideoStreamResolution::p1080, VideoStreamFrameRate::fps30), 1);
  std::vector<Uptime> keyframes;
  Bytes annexB;
  std::size_t units = 0;
  std::atomic<bool> drawing = true;
  std::thread changes([&] {
    for (std::uint32_t frame = 0; drawing; ++frame) {
      painter.fillRectangle(static_cast<int>(frame % 1500), 200, 300, 300, frame * 0x030507);
      std::this_thread::sleep_for(20ms);
    }
  });
  // Three keyframes take a little over two intervals; a slow build is given more before it is a
  // failure.
  for (const Uptime start = currentUptime();
       keyframes.size() < 3 && currentUptime() - start < 5 * interval;) {
    auto delivery = capture.next();
    if (!delivery) {
      std::this_thread::sleep_for(2ms);
      continue;
    }
    Bytes packet;
    for (const auto& fragment : delivery->fragments) append(packet, fragment.bytes);
    const auto unit = ContinuousAccessUnitCodec::decode(packet, 1, 1);
    const Uptime captured(
        std::chrono::microseconds(delivery->fragments.front().timestampMicroseconds));
    if (unit.keyframe) keyframes.push_back(captured);
    const Bytes startCode{0, 0, 0, 1};
    for (const Bytes& set : unit.parameterSets) {
      append(annexB, startCode);
      append(annexB, set);
    }
    for (ByteView rest = unit.bytes; !rest.empty();) {
      const auto length = readBigEndian<std::uint32_t>(takeUpTo(rest, 4));
      append(annexB, startCode);
      append(annexB, takeUpTo(rest, length));
    }
    ++units;
    capture.complete(*delivery, true);
  }
  drawing = false;
  changes.join();
  // Whatever comes in between is a delta unit: a picture taken less than an interval after a
  // keyframe is never one itself. A build that encodes slower than that has nothing in between,
  // and is right to. A screen at rest, as a machine too busy to run the drawing thread for a while
  // makes one, is sharpened in delta units too.
  ASSERT_GE(keyframes.size(), 3u);
  for (std::size_t at = 1; at < keyframes.size(); ++at)
    EXPECT_GT(keyframes[at] - keyframes[at - 1], interval - 0.1s);

  // Another decoder takes the same units.
  const std::string file = testing::TempDir() + "stream.hevc";
  FILE* out = std::fopen(file.c_str(), "wb");
  std::fwrite(annexB.data(), 1, annexB.size(), out);
  std::fclose(out);
  const std::string frames = shell("ffmpeg -v error -i " + file +
                                   " -f null - -progress pipe:1 | grep '^frame=' | tail -1");
  EXPECT_EQ(frames, "frame=" + std::to_string(units) + "\n");
}

TEST_F(ContinuousCapture, StartsNothingWithoutThePermission) {
  Denied denied;
  ContinuousVideoCapture refused(screen, codec, denied);
  EXPECT_ERROR(refused.start(request(), 1), ScreenCaptureError::permissionDenied);
  EXPECT_FALSE(refused.statistics());
}

TEST_F(ContinuousCapture, EndsWhenTheDisplayChangesSize) {
  capture.start(request(), 1);
  take();
  shell("xrandr --output DUMMY0 --mode 1280x1024");
  EXPECT_TRUE(eventually([&] {
    return outcomeOf([&] { capture.next(); }) ==
           outcomeFor(ContinuousVideoCapture::CaptureFailure::captureFailed);
  }));
  shell("xrandr --output DUMMY0 --mode 1920x1080");
}

}  // namespace
}  // namespace zavo
