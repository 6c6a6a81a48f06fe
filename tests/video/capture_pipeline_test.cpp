#include "video/capture_pipeline.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <map>
#include <mutex>
#include <thread>

#include "companion/hevc_session.h"
#include "core/stream/access_unit.h"
#include "platform/linux/x265_video_codec.h"
#include "support/system.h"

namespace zavo {
namespace {

constexpr int width = 320;
constexpr int height = 180;

// A display that shows what the test puts on it, one shade at a time, flat or under strokes like
// those of text, each picture with a time of the test's choosing.
class ScriptedScreen final : public ScreenCapture {
 public:
  // Returns how many grabs had begun before the change.
  int show(std::uint8_t shade, Uptime time, bool text = false) {
    int grabs = 0;
    {
      const std::lock_guard guard(lock_);
      shade_ = shade;
      text_ = text;
      time_ = time;
      ++changes_;
      grabs = grabs_;
    }
    changed_.notify_all();
    return grabs;
  }

  // How many grabs have begun.
  int grabs() {
    const std::lock_guard guard(lock_);
    return grabs_;
  }

  std::optional<std::vector<ScreenDisplay>> displays() const override {
    return std::vector{display};
  }

  // A stream sees the changes made after it is opened.
  std::unique_ptr<ScreenCaptureStream> open(std::uint32_t) const override {
    auto& screen = const_cast<ScriptedScreen&>(*this);
    const std::lock_guard guard(screen.lock_);
    screen.changes_ = 0;
    return std::make_unique<Stream>(screen);
  }

  const ScreenDisplay display{.id = 1,
                              .isMain = true,
                              .pixelWidth = width,
                              .pixelHeight = height,
                              .pointWidth = width,
                              .pointHeight = height};

 private:
  class Stream final : public ScreenCaptureStream {
   public:
    explicit Stream(ScriptedScreen& screen) : screen_(screen) {}
    const ScreenDisplay& display() const override { return screen_.display; }

    int waitForChanges(Uptime deadline) override {
      std::unique_lock guard(screen_.lock_);
      while (screen_.changes_ == 0 && !std::exchange(screen_.interrupted_, false) &&
             currentUptime() < deadline)
        screen_.changed_.wait_for(guard, std::min(Seconds(deadline - currentUptime()), Seconds(1)));
      return std::exchange(screen_.changes_, 0);
    }

    ScreenPicture grab() override {
      const std::lock_guard guard(screen_.lock_);
      ++screen_.grabs_;
      pixels_.assign(static_cast<std::size_t>(width) * height * 4, screen_.shade_);
      for (int y = 0; screen_.text_ && y < height; ++y)
        for (int x = 0; x < width; ++x)
          if (y % 9 < 6 && x % 4 < 3 && (x * 7 + y * 3) % 5 != 0)
            std::fill_n(&pixels_[static_cast<std::size_t>(y * width + x) * 4], 3, 20);
      return {pixels_.data(), width, height, width * 4, screen_.time_};
    }

    void interrupt() override {
      {
        const std::lock_guard guard(screen_.lock_);
        screen_.interrupted_ = true;
      }
      screen_.changed_.notify_all();
    }

   private:
    ScriptedScreen& screen_;
    std::vector<std::uint8_t> pixels_;
  };

  std::mutex lock_;
  std::condition_variable changed_;
  std::uint8_t shade_ = 0;
  bool text_ = false;
  Uptime time_;
  int changes_ = 0;
  int grabs_ = 0;
  bool interrupted_ = false;
};

// Decodes a pipeline's units in order, as the stream's receiver would.
class UnitDecoder {
 public:
  // The shade that the unit shows.
  int shadeOf(const CapturePipeline::Unit& unit) {
    if (unit.encoded.keyframe) {
      HEVCSession::Result outcome;
      session_ = HEVCSession::open(*orderedParameterSets(unit.encoded.parameterSets), outcome);
    }
    if (!session_) throw std::runtime_error("no keyframe first");
    const auto decoded = session_->decode(unit.encoded.bytes, unit.encoded.keyframe);
    if (decoded.outcome != HEVCSession::Outcome::ok) throw std::runtime_error("undecodable");
    return DecodedPicture(decoded.picture).bgra()[4 * (width * 90 + 160) + 1];
  }

 private:
  std::unique_ptr<HEVCSession> session_;
};

TEST(CapturePipeline, GivesTheLastChangeOutAtOnceWithTheTimeOfItsOwnPicture) {
  ScriptedScreen screen;
  X265VideoCodec codec;
  // The shade of each picture shown, by the time it was shown at; the first is taken at once.
  std::map<int, Uptime> shown{{0, Uptime()}};
  // The picture at rest is never sharpened here: the last change has to come out by itself.
  CapturePipeline pipeline(
      screen, codec,
      {.box = {width, height}, .framesPerSecond = 60, .bitRate = 1'000'000, .restDelay = 3600s});
  UnitDecoder decoder;
  std::uint64_t lastSequence = 0;
  const auto taken = [&](int shade) {
    while (const auto unit = pipeline.take()) {
      pipeline.release(unit->sequence);
      EXPECT_EQ(unit->sequence, ++lastSequence);
      const int decodedShade = decoder.shadeOf(*unit);
      // Of the pictures shown, the one whose shade the unit has, within what the encoder loses.
      const auto near = std::ranges::find_if(
          shown, [&](const auto& entry) { return std::abs(entry.first - decodedShade) <= 4; });
      EXPECT_NE(near, shown.end()) << decodedShade;
      // The time of its own picture, unless the unit before has it too, as when a change came
      // during the grab of the picture that shows it: then a few microseconds later, as the times
      // of a stream rise.
      if (near != shown.end()) {
        EXPECT_GE(unit->captured, near->second) << decodedShade;
        EXPECT_LT(unit->captured - near->second, Seconds(10e-6)) << decodedShade;
      }
      if (std::abs(decodedShade - shade) <= 4) return true;
    }
    return false;
  };
  const Uptime epoch = currentUptime() - 3600s;
  for (int step = 0; step < 13; ++step) {
    const int shade = 40 + 15 * step;
    const Uptime time = epoch + Seconds(step);
    shown[shade] = time;
    screen.show(static_cast<std::uint8_t>(shade), time);
    // Some pictures are waited for and some are not, so that the encoder has one in hand at times.
    if (step % 3 == 2) {
      EXPECT_TRUE(eventually([&] { return taken(shade); })) << step;
    }
  }
  EXPECT_TRUE(eventually([&] { return taken(40 + 15 * 12); }));
  EXPECT_EQ(pipeline.statistics().unitsEncoded, lastSequence);
}

TEST(CapturePipeline, SharpensAPictureAtRestInAsManyStepsAsItsBitRateNeeds) {
  std::map<std::int64_t, std::size_t> steps;
  for (const std::int64_t bitRate : {100'000, 20'000'000}) {
    ScriptedScreen screen;
    screen.show(200, Uptime(), true);
    X265VideoCodec codec;
    CapturePipeline pipeline(
        screen, codec,
        {.box = {width, height}, .framesPerSecond = 60, .bitRate = bitRate, .restDelay = 0s});
    // The first picture, and then the same one finer and finer, until text shows no ringing.
    UnitDecoder decoder;
    std::vector<std::shared_ptr<const CapturePipeline::Unit>> units;
    EXPECT_TRUE(eventually([&] {
      while (auto unit = pipeline.take()) {
        pipeline.release(unit->sequence);
        decoder.shadeOf(*unit);
        units.push_back(std::move(unit));
      }
      return !units.empty() && units.back()->encoded.quantizer <= VideoEncoder::restQuantizer;
    }));
    // Each step refers to the picture before it, and adds only what it lacks.
    for (std::size_t at = 1; at < units.size(); ++at) {
      EXPECT_FALSE(units[at]->encoded.keyframe) << bitRate << " " << at;
      EXPECT_LT(units[at]->encoded.quantizer, units[at - 1]->encoded.quantizer) << at;
    }
    steps[bitRate] = units.size() - 1;
  }
  EXPECT_LE(steps[20'000'000], 1u);
  EXPECT_GT(steps[100'000], 1u);
}

TEST(CapturePipeline, StampsEachUnitLaterThanTheOneBefore) {
  ScriptedScreen screen;
  X265VideoCodec codec;
  // Pictures that the screen showed an hour ago, and between them one at rest, sharpened now.
  const Uptime epoch = currentUptime() - 3600s;
  screen.show(100, epoch, true);
  CapturePipeline pipeline(
      screen, codec,
      {.box = {width, height}, .framesPerSecond = 60, .bitRate = 100'000, .restDelay = 0s});
  UnitDecoder decoder;
  std::vector<std::shared_ptr<const CapturePipeline::Unit>> units;
  const auto taken = [&](auto done) {
    return eventually([&] {
      while (auto unit = pipeline.take()) {
        pipeline.release(unit->sequence);
        const int shade = decoder.shadeOf(*unit);
        units.push_back(std::move(unit));
        if (done(shade)) return true;
      }
      return false;
    });
  };
  ASSERT_TRUE(taken([&](int) { return units.size() == 2; }));
  screen.show(160, epoch + 1s, true);
  ASSERT_TRUE(taken([](int shade) { return std::abs(shade - 160) <= 4; }));
  for (std::size_t at = 1; at < units.size(); ++at) {
    EXPECT_EQ(units[at]->sequence, units[at - 1]->sequence + 1);
    EXPECT_GT(units[at]->captured, units[at - 1]->captured) << at;
  }
  // Where the times allow, each keeps that of its own picture.
  EXPECT_EQ(units[0]->captured, epoch);
}

// A reader that took one unit and then stopped reading for a while is shown the present next,
// whether the screen went on changing or came to rest: a keyframe that follows that unit as if
// nothing had been made in between, and after it the stream goes on as before.
TEST(CapturePipeline, GoesOnFromAKeyframeOfThePresentAfterItsReaderStalled) {
  for (const bool changing : {true, false}) {
    ScriptedScreen screen;
    X265VideoCodec codec;
    CapturePipeline pipeline(
        screen, codec,
        {.box = {width, height}, .framesPerSecond = 60, .bitRate = 1'000'000, .restDelay = 3600s});
    UnitDecoder decoder;
    const Uptime epoch = currentUptime() - 3600s;
    screen.show(40, epoch);
    // The reader keeps up until it has the unit of that picture, the last one made.
    std::shared_ptr<const CapturePipeline::Unit> stalled;
    ASSERT_TRUE(eventually([&] {
      while (auto unit = pipeline.take()) {
        if (std::abs(decoder.shadeOf(*unit) - 40) <= 4) {
          stalled = std::move(unit);
          return true;
        }
        pipeline.release(unit->sequence);
      }
      return false;
    }));
    // What is made meanwhile fills the queue, and of a changing screen the encoder holds a picture
    // and a newer one waits for it.
    const Uptime presentAt = epoch + 10s;
    const int steps = changing ? 6 : 0;
    for (int step = 1; step <= steps; ++step) {
      screen.show(static_cast<std::uint8_t>(40 + 10 * step), epoch + Seconds(step));
      std::this_thread::sleep_for(30ms);
    }
    const auto full = [&] {
      return eventually(
          [&] { return pipeline.statistics().queuedUnits == CapturePipeline::maximumQueuedUnits; });
    };
    if (changing) {
      ASSERT_TRUE(full());
    }
    // Grabbed, and taken in by the pipeline: a grab that had begun before the picture changed
    // shows the one before.
    const int grabbedBefore = screen.show(200, presentAt);
    ASSERT_TRUE(eventually([&] {
      const int begun = screen.grabs();
      return begun > grabbedBefore &&
             pipeline.statistics().picturesGrabbed >= static_cast<std::uint64_t>(begun);
    }));
    // At rest, the encoder has made its unit of the present already.
    if (!changing) {
      ASSERT_TRUE(full());
    }

    const Uptime resumed = currentUptime();
    pipeline.release(stalled->sequence, true);
    std::vector<std::shared_ptr<const CapturePipeline::Unit>> units;
    ASSERT_TRUE(eventually([&] {
      while (auto unit = pipeline.take()) {
        pipeline.release(unit->sequence);
        const int shade = decoder.shadeOf(*unit);
        if (units.empty()) {
          EXPECT_TRUE(unit->encoded.keyframe) << changing;
          EXPECT_LE(std::abs(shade - 200), 4) << changing;
          screen.show(120, presentAt + 1s);
        }
        units.push_back(std::move(unit));
        if (std::abs(shade - 120) <= 4) return true;
      }
      return false;
    })) << changing;
    EXPECT_EQ(units[0]->sequence, stalled->sequence + 1) << changing;
    // A picture at rest is what the screen shows when it is encoded again, unless a grab of it
    // still waited for the encoder, which then takes that grab with its own time.
    if (changing)
      EXPECT_EQ(units[0]->captured, presentAt);
    else
      EXPECT_TRUE(units[0]->captured >= resumed || units[0]->captured == presentAt);
    for (std::size_t at = 1; at < units.size(); ++at) {
      EXPECT_FALSE(units[at]->encoded.keyframe) << changing << " " << at;
      EXPECT_EQ(units[at]->sequence, units[at - 1]->sequence + 1) << changing << " " << at;
      EXPECT_GT(units[at]->captured, units[at - 1]->captured) << changing << " " << at;
    }
  }
}

TEST(CapturePipeline, SendsFewerPicturesWhereEvenCoarseOnesCostMoreThanTheRate) {
  constexpr std::int64_t bitRate = 100'000;
  ScriptedScreen screen;
  X265VideoCodec codec;
  CapturePipeline pipeline(screen, codec,
                           {.box = {width, height}, .framesPerSecond = 60, .bitRate = bitRate});
  // A screen that never stops changing, in a way that no quantiser makes cheap.
  std::atomic<bool> changing = true;
  std::thread changes([&] {
    for (int step = 0; changing; ++step) {
      screen.show(static_cast<std::uint8_t>(step * 37), currentUptime(), step % 2 == 0);
      std::this_thread::sleep_for(2ms);
    }
  });
  const Uptime start = currentUptime();
  std::size_t bytes = 0;
  std::size_t units = 0;
  std::size_t largest = 0;
  EXPECT_TRUE(eventually([&] {
    while (auto unit = pipeline.take()) {
      pipeline.release(unit->sequence);
      bytes += unit->byteCount();
      largest = std::max(largest, unit->byteCount());
      ++units;
    }
    return units >= 20;
  }));
  const double elapsed = (currentUptime() - start).count();
  changing = false;
  changes.join();
  // What the rate allows in the time and half a second ahead of it, with the picture that the
  // encoder held and the one grabbed then.
  EXPECT_LE(static_cast<double>(bytes * 8),
            static_cast<double>(bitRate) * (elapsed + 0.5) + static_cast<double>(2 * largest * 8))
      << units << " units of " << bytes << " bytes in " << elapsed << " s";
}

}  // namespace
}  // namespace zavo
