// The stream of the live pipeline, read and decoded as a device would while the screen does what
// people make it do: text printed in bursts, a blinking cursor, a moving picture, then rest. Every
// unit has to decode in order, the picture at rest has to become sharp, and the stream has to keep
// to the level it states.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <fstream>
#include <mutex>
#include <random>
#include <thread>

#include "platform/linux/hevc_level.h"
#include "platform/linux/x265_video_codec.h"
#include "platform/linux/x_screen_capture.h"
#include "support/screen_painter.h"
#include "support/system.h"
#include "support/temporary_folder.h"
#include "video/planar_picture.h"
#include "video/stream_decoding.h"

namespace zavo {
namespace {

// A terminal window on the whole screen: light text on dark, a line of it every 20 rows, up to 100
// characters long.
class Terminal {
 public:
  static constexpr int cellWidth = 10;
  static constexpr int cellHeight = 20;

  explicit Terminal(ScreenPainter& painter)
      : painter_(painter),
        pixels_(static_cast<std::size_t>(painter.width()) * painter.height(), paper) {}

  // Prints lines of text, scrolling once the screen is full.
  void print(int lines) {
    const int rows = painter_.height() / cellHeight;
    for (int line = 0; line < lines; ++line) {
      if (row_ == rows) {
        scroll();
        --row_;
      }
      drawLine(row_++);
    }
    painter_.draw(pixels_);
    cursor(true);
  }

  // The block behind the last line.
  void cursor(bool on) {
    painter_.fillRectangle(0, row_ * cellHeight, cellWidth, cellHeight, on ? ink : paper);
  }

 private:
  static constexpr std::uint32_t paper = 0x101418;
  static constexpr std::uint32_t ink = 0xd8d8d0;

  void drawLine(int row) {
    const int width = painter_.width();
    const int length = std::uniform_int_distribution(20, std::min(100, width / cellWidth))(random_);
    for (int cell = 0; cell < length; ++cell) {
      if (random_() % 6 == 0) continue;
      // A few strokes in each cell, as a glyph has.
      for (int stroke = 0; stroke < 3; ++stroke) {
        const bool across = random_() % 2 == 0;
        const int x0 = cell * cellWidth + 1 + static_cast<int>(random_() % 6);
        const int y0 = row * cellHeight + 4 + static_cast<int>(random_() % 10);
        const int extent = 3 + static_cast<int>(random_() % 6);
        for (int step = 0; step < extent; ++step) {
          const int x = std::min(across ? x0 + step : x0, (cell + 1) * cellWidth - 1);
          const int y = std::min(across ? y0 : y0 + step, (row + 1) * cellHeight - 3);
          pixels_[static_cast<std::size_t>(y) * width + x] = ink;
          pixels_[static_cast<std::size_t>(y) * width + x + (across ? 0 : 1)] = ink;
        }
      }
    }
  }

  void scroll() {
    const auto line = static_cast<std::ptrdiff_t>(painter_.width()) * cellHeight;
    std::copy(pixels_.begin() + line, pixels_.end(), pixels_.begin());
    std::fill(pixels_.end() - line, pixels_.end(), paper);
  }

  ScreenPainter& painter_;
  std::vector<std::uint32_t> pixels_;
  int row_ = 0;
  std::mt19937 random_{7};
};

// Reads a capture on a thread of its own as a device reads its stream: every unit reassembled,
// unpacked and decoded in turn by the companion's decoder, which holds it to the stream's order.
class Recording {
 public:
  explicit Recording(ContinuousVideoCapture& capture) : capture_(capture) {
    reader_ = std::jthread([this](std::stop_token stop) { read(stop); });
  }

  // Stops reading.
  void stop() {
    reader_.request_stop();
    reader_ = {};
  }

  std::vector<ContinuousHEVCAccessUnit> units() const {
    const std::lock_guard guard(lock_);
    return units_;
  }
  std::vector<std::string> failures() const {
    const std::lock_guard guard(lock_);
    return failures_;
  }
  // The luma of the last picture decoded.
  std::vector<std::uint8_t> shown() const {
    const std::lock_guard guard(lock_);
    return shown_;
  }

 private:
  void read(const std::stop_token& stop) {
    StreamDecoding stream(1);
    while (!stop.stop_requested()) {
      std::optional<ContinuousVideoCapture::Delivery> delivery;
      try {
        delivery = capture_.next();
      } catch (const std::exception& error) {
        const std::lock_guard guard(lock_);
        failures_.push_back(std::string("the capture ended: ") + error.what());
        return;
      }
      if (!delivery) {
        std::this_thread::sleep_for(2ms);
        continue;
      }
      std::optional<ContinuousDecodedFrame> decoded;
      std::string failure;
      try {
        decoded = stream.decode(*delivery);
      } catch (const Error<ContinuousHEVCDecodeError>& error) {
        failure = describe(error.code());
      } catch (const std::exception& error) {
        failure = error.what();
      }
      capture_.complete(*delivery, true);
      const std::lock_guard guard(lock_);
      units_.push_back(stream.last);
      if (decoded)
        shown_ = decoded->picture.luma();
      else
        failures_.push_back("unit " + std::to_string(stream.last.sequence) + ": " + failure);
    }
  }

  ContinuousVideoCapture& capture_;
  mutable std::mutex lock_;
  std::vector<ContinuousHEVCAccessUnit> units_;
  std::vector<std::string> failures_;
  std::vector<std::uint8_t> shown_;
  std::jthread reader_;
};

std::size_t bitsOf(const ContinuousHEVCAccessUnit& unit) {
  std::size_t bytes = unit.bytes.size();
  for (const Bytes& set : unit.parameterSets) bytes += set.size();
  return 8 * bytes;
}

// The tier flag and level that a sequence parameter set states.
struct StatedLevel {
  bool highTier = false;
  int idc = 0;
};

StatedLevel statedLevel(const ContinuousHEVCAccessUnit& keyframe) {
  for (const Bytes& set : keyframe.parameterSets) {
    if ((set.at(0) >> 1 & 0x3f) != 33) continue;
    // Without the bytes that keep the payload from looking like a start code.
    Bytes payload;
    int zeros = 0;
    for (const std::uint8_t byte : set) {
      if (zeros >= 2 && byte == 3) {
        zeros = 0;
        continue;
      }
      zeros = byte == 0 ? zeros + 1 : 0;
      payload.push_back(byte);
    }
    // Two bytes of NAL unit header, one of the set's own fields, then the profile, tier and level:
    // tier and profile, 32 flags of compatible profiles, 48 of constraints, the level.
    return {.highTier = (payload.at(3) & 0x20) != 0, .idc = payload.at(14)};
  }
  ADD_FAILURE() << "a keyframe without a sequence parameter set";
  return {};
}

// The PSNR of a decoded luma plane against what the screen shows now.
double psnrAgainstTheScreen(const std::vector<std::uint8_t>& luma) {
  XScreenCapture screen;
  const auto stream = screen.open(0);
  const ScreenDisplay& display = stream->display();
  PlanarPicture picture({display.pixelWidth, display.pixelHeight});
  picture.convert(stream->grab());
  const VideoPicture view = picture.view();
  if (luma.size() != static_cast<std::size_t>(view.width) * view.height) return 0;
  double squares = 0;
  for (int y = 0; y < view.height; ++y)
    for (int x = 0; x < view.width; ++x)
      squares += std::pow(double(luma[static_cast<std::size_t>(y) * view.width + x]) -
                              view.y[static_cast<std::ptrdiff_t>(y) * view.strideY + x],
                          2);
  return 10 * std::log10(255.0 * 255.0 * static_cast<double>(luma.size()) / std::max(squares, 1.0));
}

enum class Scene {
  // Bursts of text, each 0.2 to 0.5 s after the one before came to rest, then a blinking cursor.
  terminal,
  // A moving picture on a quarter of the screen, then the terminal.
  video,
  // The same on the whole screen, which the encoder codes with settings of its own until the
  // terminal comes back.
  wholeScreenVideo,
};

struct Case {
  std::int64_t bitRate = 0;
  VideoStreamFrameRate frameRate = VideoStreamFrameRate::fps60;
  Scene scene = Scene::terminal;
};

class StreamAtEveryRate : public testing::TestWithParam<Case> {
 protected:
  ScreenPainter painter;
  XScreenCapture screen;
  X265VideoCodec codec;
  ContinuousVideoCapture capture{screen, codec, screen};
};

TEST_P(StreamAtEveryRate, DecodesInOrderBecomesSharpAtRestAndKeepsToItsLevel) {
  const Case test = GetParam();
  Terminal terminal(painter);
  terminal.print(12);
  const auto description =
      capture.start(VideoStreamRequest({.resolution = VideoStreamResolution::p1080,
                                        .frameRate = test.frameRate,
                                        .targetBitRate = test.bitRate,
                                        .nonce = Bytes(16, 1)}),
                    1);
  Recording recording(capture);
  std::mt19937 random(3);
  const Seconds rest = CapturePipeline::Settings{}.restDelay;
  if (test.scene == Scene::terminal) {
    for (int burst = 0; burst < 8; ++burst) {
      terminal.print(1 + static_cast<int>(random() % 4));
      std::this_thread::sleep_for(rest + Seconds(std::uniform_real_distribution(0.2, 0.5)(random)));
    }
    for (int blink = 0; blink < 10; ++blink) {
      terminal.cursor(blink % 2 == 1);
      std::this_thread::sleep_for(0.5s);
    }
  } else {
    for (const Uptime end = currentUptime() + 3s; currentUptime() < end;) {
      const int share = test.scene == Scene::video ? 2 : 1;
      painter.noise(static_cast<std::uint32_t>(random()), painter.width() / share,
                    painter.height() / share);
      std::this_thread::sleep_for(Seconds(1.0 / description.framesPerSecond));
    }
    terminal.print(30);
  }
  // Within five seconds of rest, at any rate, text is sharp.
  std::this_thread::sleep_for(5s);
  const double psnr = psnrAgainstTheScreen(recording.shown());
  recording.stop();
  const auto units = recording.units();

  EXPECT_EQ(recording.failures(), std::vector<std::string>{});
  ASSERT_FALSE(units.empty());
  EXPECT_GE(psnr, 40);
  // What the decoder refused, said plainly: a delta unit after a gap, a time that does not rise.
  std::vector<std::uint64_t> gaps;
  std::vector<std::uint64_t> backwards;
  for (std::size_t at = 1; at < units.size(); ++at) {
    if (!units[at].keyframe && units[at].sequence != units[at - 1].sequence + 1)
      gaps.push_back(units[at].sequence);
    if (units[at].timestampMicroseconds <= units[at - 1].timestampMicroseconds)
      backwards.push_back(units[at].sequence);
  }
  EXPECT_EQ(gaps, std::vector<std::uint64_t>{});
  EXPECT_EQ(backwards, std::vector<std::uint64_t>{});

  // The level stated admits the stream: Main tier, and the buffer of a decoder that takes the
  // units out at their times, filled at the level's bit rate, never overflows.
  const StatedLevel stated = statedLevel(units.front());
  EXPECT_FALSE(stated.highTier);
  const auto level = HEVCLevel::ofIdc(stated.idc);
  ASSERT_TRUE(level) << stated.idc;
  const auto rate = static_cast<double>(level->maximumBitRate);
  double fullness = 0;
  double fullest = 0;
  for (std::size_t at = 0; at < units.size(); ++at) {
    if (at > 0)
      fullness =
          std::max(0.0, fullness - rate * 1e-6 *
                                       static_cast<double>(units[at].timestampMicroseconds -
                                                           units[at - 1].timestampMicroseconds));
    fullness += static_cast<double>(bitsOf(units[at]));
    fullest = std::max(fullest, fullness);
  }
  EXPECT_LE(fullest, static_cast<double>(level->maximumBufferBits)) << "level " << stated.idc;
  // Nor does any second carry more than the level's bit rate.
  double busiest = 0;
  for (std::size_t from = 0; from < units.size(); ++from) {
    double bits = 0;
    for (std::size_t to = from;
         to < units.size() &&
         units[to].timestampMicroseconds < units[from].timestampMicroseconds + 1'000'000;
         ++to)
      bits += static_cast<double>(bitsOf(units[to]));
    busiest = std::max(busiest, bits);
  }
  EXPECT_LE(busiest, rate) << "level " << stated.idc;

  // A second witness: ffmpeg's decoder, refusing whatever it has to make up.
  const TemporaryFolder folder;
  const auto path = folder / "stream.hevc";
  {
    std::ofstream file(path, std::ios::binary);
    const auto write = [&](ByteView nal) {
      static constexpr char startCode[] = {0, 0, 0, 1};
      file.write(startCode, 4);
      file.write(reinterpret_cast<const char*>(nal.data()),
                 static_cast<std::streamsize>(nal.size()));
    };
    for (const auto& unit : units) {
      for (const Bytes& set : unit.parameterSets) write(set);
      for (ByteView nals = unit.bytes; nals.size() >= 4;)
        write(takeUpTo(nals, readBigEndian<std::uint32_t>(takeUpTo(nals, 4))));
    }
  }
  std::string complaints;
  try {
    complaints = shell(
        "/usr/bin/ffmpeg -nostdin -v error -err_detect crccheck+bitstream+buffer+explode"
        " -i " +
        path.string() + " -f null - 2>&1");
  } catch (const std::exception& failure) {
    complaints = failure.what();
  }
  EXPECT_EQ(complaints, "");
}

INSTANTIATE_TEST_SUITE_P(, StreamAtEveryRate,
                         testing::Values(Case{.bitRate = 500'000}, Case{.bitRate = 1'000'000},
                                         Case{.bitRate = 2'000'000}, Case{.bitRate = 3'000'000},
                                         Case{.bitRate = 20'000'000,
                                              .frameRate = VideoStreamFrameRate::fps30,
                                              .scene = Scene::video},
                                         Case{.bitRate = 40'000'000, .scene = Scene::video},
                                         Case{.bitRate = 12'000'000,
                                              .scene = Scene::wholeScreenVideo}),
                         [](const testing::TestParamInfo<Case>& named) {
                           const Scene scene = named.param.scene;
                           return std::string(scene == Scene::terminal ? "Terminal"
                                              : scene == Scene::video  ? "Video"
                                                                       : "WholeScreenVideo") +
                                  std::to_string(named.param.bitRate / 1000) + "kbit" +
                                  (named.param.frameRate == VideoStreamFrameRate::fps30 ? "30"
                                                                                        : "60");
                         });

}  // namespace
}  // namespace zavo
