// The screen stream measured as a person would meet it, each figure beside a yardstick of the same
// run: frame rate and processor time while text scrolls, against the ffmpeg command that grabs and
// encodes the same screen with the same encoder; the time from a change on the screen to its
// decoded picture; the time to the first picture; and what a still screen costs.
//
// Runs on the private desktop: scripts/desktop build/release/bench/video_benchmarks
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <future>
#include <string>
#include <string_view>
#include <thread>

#include <fmt/core.h>
#include <libyuv/convert_from_argb.h>

#include "base/log.h"
#include "companion/continuous_hevc_decoder.h"
#include "companion/continuous_video_client.h"
#include "moving_picture.h"
#include "platform/linux/kernel_network_interfaces.h"
#include "platform/linux/x265_video_codec.h"
#include "platform/linux/x_screen_capture.h"
#include "scrolling_text.h"
#include "service/streaming/coordinator.h"
#include "support/samples.h"
#include "table.h"
#include "video/capture_pipeline.h"
#include "video/picture_size.h"
#include "video/planar_picture.h"

namespace zavo {
namespace {

constexpr Seconds measuredTime = 10s;
constexpr std::int64_t bitRate = 12'000'000;
// As often as the stream gives them while the screen changes.
const Seconds keyframeInterval = CapturePipeline::Settings{}.keyframeInterval;

double processorSeconds(int who) {
  rusage usage{};
  getrusage(who, &usage);
  const auto seconds = [](const timeval& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
  };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

std::string ratioOf(double ours, double its) {
  return its > 0 ? fmt::format("{:.2f}", ours / its) : "";
}

VideoStreamRequest request(VideoStreamResolution resolution, VideoStreamFrameRate rate,
                           std::optional<VideoStreamExpectedDesktop> desktop = std::nullopt,
                           std::int64_t asked = bitRate) {
  return VideoStreamRequest({.resolution = resolution,
                             .frameRate = rate,
                             .targetBitRate = asked,
                             .nonce = Bytes(16, 3),
                             .expectedDesktop = std::move(desktop)});
}

struct Rates {
  double framesPerSecond = 0;
  double cores = 0;
};

// What the encoder alone makes of the pictures at one quantiser: their luma PSNR once decoded, and
// the bits of each.
struct Quality {
  double lumaPSNR = 0;
  double bitsPerPicture = 0;
};
constexpr int fixedQuantizer = 30;

// The value that `share` of the values are at most.
double percentile(std::vector<double> values, double share) {
  std::ranges::sort(values);
  if (values.empty()) return 0;
  return values[std::min(values.size() - 1,
                         static_cast<std::size_t>(share * static_cast<double>(values.size())))];
}

// The helper's side alone: capture, encode, pack and cut, with a reader that never waits.
Rates ours(const XScreenCapture& screen, const X265VideoCodec& codec, VideoStreamResolution box,
           VideoStreamFrameRate rate) {
  ContinuousVideoCapture capture(screen, codec, screen);
  capture.start(request(box, rate), 1);
  std::this_thread::sleep_for(1s);
  while (auto delivery = capture.next()) capture.complete(*delivery, true);
  const double before = processorSeconds(RUSAGE_SELF);
  const Uptime start = currentUptime();
  std::uint64_t units = 0;
  while (currentUptime() - start < measuredTime) {
    if (auto delivery = capture.next()) {
      capture.complete(*delivery, true);
      ++units;
    } else {
      std::this_thread::sleep_for(5ms);
    }
  }
  const double elapsed = (currentUptime() - start).count();
  return {static_cast<double>(units) / elapsed, (processorSeconds(RUSAGE_SELF) - before) / elapsed};
}

// The gaps between the units that the helper's side gives out, to a reader woken by each: the
// longest, which a keyframe may cause, and the median, the picture interval that the stream keeps.
struct Gaps {
  double longest = 0;
  double median = 0;
  // Whether the unit that ended the longest gap was a keyframe.
  bool longestAtKeyframe = false;
};

Gaps gaps(const XScreenCapture& screen, const X265VideoCodec& codec, VideoStreamResolution box,
          VideoStreamFrameRate rate, Seconds measured) {
  std::mutex lock;
  std::condition_variable ready;
  bool woken = false;
  ContinuousVideoCapture capture(screen, codec, screen);
  capture.onReady([&] {
    {
      const std::lock_guard guard(lock);
      woken = true;
    }
    ready.notify_one();
  });
  capture.start(request(box, rate), 1);
  std::vector<double> milliseconds;
  Gaps found;
  std::optional<Uptime> last;
  const Uptime start = currentUptime();
  while (currentUptime() - start < measured) {
    if (auto delivery = capture.next()) {
      const Uptime now = currentUptime();
      if (last) {
        milliseconds.push_back((now - *last).count() * 1000);
        if (milliseconds.back() > found.longest) {
          found.longest = milliseconds.back();
          found.longestAtKeyframe = delivery->fragments.front().isKeyframe;
        }
      }
      last = now;
      capture.complete(*delivery, true);
      continue;
    }
    std::unique_lock guard(lock);
    ready.wait_for(guard, 100ms, [&] { return woken; });
    woken = false;
  }
  found.median = percentile(milliseconds, 0.5);
  return found;
}

struct Produced {
  std::uint64_t units = 0;
  std::uint64_t bytes = 0;
};

// What the capture gives a reader that never waits, for that long.
Produced drain(ContinuousVideoCapture& capture, Seconds length) {
  Produced produced;
  for (const Uptime start = currentUptime(); currentUptime() - start < length;) {
    if (auto delivery = capture.next()) {
      for (const VideoFragment& fragment : delivery->fragments)
        produced.bytes += fragment.fragmentLength;
      capture.complete(*delivery, true);
      ++produced.units;
    } else {
      std::this_thread::sleep_for(2ms);
    }
  }
  return produced;
}

// The bits that the helper's side spends over the measured time of a busy screen, against the bit
// rate asked for, from the slowest stream to the fastest.
void bitRates(const XScreenCapture& screen, const X265VideoCodec& codec, std::string_view scene) {
  for (const std::int64_t asked : {500'000, 2'000'000, 5'000'000, 12'000'000, 20'000'000}) {
    ContinuousVideoCapture capture(screen, codec, screen);
    capture.start(
        request(VideoStreamResolution::p1080, VideoStreamFrameRate::fps60, std::nullopt, asked), 1);
    const Uptime start = currentUptime();
    const auto [units, bytes] = drain(capture, measuredTime);
    const double sent = 8 * static_cast<double>(bytes) / (currentUptime() - start).count();
    const double ratio = sent / static_cast<double>(asked);
    printTableLine({.benchmark = fmt::format("1080p60 {} at {:g} Mbit/s, bits sent", scene,
                                             static_cast<double>(asked) / 1e6),
                    .ours = fmt::format("{:.2f} Mbit/s", sent / 1e6),
                    .yardstick = fmt::format("asked, {:.1f} pictures a second",
                                             static_cast<double>(units) / measuredTime.count()),
                    .its = fmt::format("{:g}", static_cast<double>(asked) / 1e6),
                    .ratio = fmt::format("{:.2f}", ratio),
                    .target = "ratio 0.8 to 1.2",
                    .met = ratio >= 0.8 && ratio <= 1.2});
  }
}

// On a screen of text, most of whose rows the picture before holds, and on a video played on the
// whole screen, which takes any rate.
void bitRates(const XScreenCapture& screen, const X265VideoCodec& codec) {
  {
    ScrollingText text;
    text.start();
    bitRates(screen, codec, "scrolling text");
  }
  MovingPicture video;
  video.start();
  bitRates(screen, codec, "video on the whole screen");
}

double psnr(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
  double squares = 0;
  for (std::size_t at = 0; at < a.size(); ++at) squares += std::pow(double(a[at]) - b[at], 2);
  const double mse = squares / static_cast<double>(a.size());
  return mse == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
}

// The encoder alone with the stream's settings, on pictures of the same screen grabbed beforehand
// and called as the stream calls it: the most that the stream could reach.
Rates encoderAlone(const XScreenCapture& screen, const X265VideoCodec& codec,
                   VideoStreamResolution resolution, VideoStreamFrameRate rate, Quality& quality) {
  const int framesPerSecond = framesPerSecondOf(rate);
  const auto stream = screen.open(0);
  const VideoStreamBox box = boxOf(resolution);
  const PictureSize size = fittedSize({stream->display().pixelWidth, stream->display().pixelHeight},
                                      {static_cast<int>(box.width), static_cast<int>(box.height)});
  // A second of the screen, encoded three times over.
  std::vector<PlanarPicture> pictures;
  for (int index = 0; index < framesPerSecond; ++index) {
    pictures.emplace_back(size);
    pictures.back().convert(stream->grab());
    std::this_thread::sleep_for(Seconds(1.0 / framesPerSecond));
  }
  const auto encoder = codec.makeEncoder({.width = size.width,
                                          .height = size.height,
                                          .framesPerSecond = framesPerSecond,
                                          .bitRate = bitRate});
  const double before = processorSeconds(RUSAGE_SELF);
  const Uptime start = currentUptime();
  std::int64_t count = 0;
  Uptime lastKeyframe = start;
  for (int round = 0; round < 3; ++round) {
    for (const PlanarPicture& picture : pictures) {
      VideoPicture view = picture.view();
      view.number = ++count;
      const bool keyframe = count == 1 || currentUptime() - lastKeyframe >= keyframeInterval;
      if (keyframe) lastKeyframe = currentUptime();
      (void)encoder->encode(view, keyframe);
    }
  }
  (void)encoder->flush();
  const double elapsed = (currentUptime() - start).count();
  const Rates rates{static_cast<double>(count) / elapsed,
                    (processorSeconds(RUSAGE_SELF) - before) / elapsed};
  // Untimed, the same pictures again at one quantiser, which makes their bits and quality the same
  // from run to run, each picture decoded and compared with the one that it was made of.
  const auto fixed = codec.makeEncoder({.width = size.width,
                                        .height = size.height,
                                        .framesPerSecond = framesPerSecond,
                                        .bitRate = bitRate});
  fixed->setQuantizer(fixedQuantizer);
  ContinuousHEVCDecoder decoder;
  double decibels = 0;
  std::size_t bytes = 0;
  std::int64_t decoded = 0;
  const auto measure = [&](std::optional<EncodedVideoUnit> unit) {
    if (!unit) return;
    const auto number = static_cast<std::uint64_t>(unit->picture);
    const ContinuousHEVCAccessUnit packed{.sequence = number,
                                          .width = size.width,
                                          .height = size.height,
                                          .framesPerSecond = framesPerSecond,
                                          .timestampMicroseconds = number * 1000,
                                          .keyframe = unit->keyframe,
                                          .parameterSets = unit->parameterSets,
                                          .bytes = unit->bytes};
    bytes += unit->bytes.size();
    for (const Bytes& set : unit->parameterSets) bytes += set.size();
    const VideoPicture source = pictures[number - 1].view();
    decibels += psnr(decoder.decode(packed).picture.luma(),
                     {source.y, source.y + static_cast<std::size_t>(size.width) * size.height});
    ++decoded;
  };
  for (std::size_t index = 0; index < pictures.size(); ++index) {
    VideoPicture view = pictures[index].view();
    view.number = static_cast<std::int64_t>(index) + 1;
    measure(fixed->encode(view, index == 0));
  }
  measure(fixed->flush());
  quality = {
      decibels / static_cast<double>(std::max<std::int64_t>(1, decoded)),
      8 * static_cast<double>(bytes) / static_cast<double>(std::max<std::int64_t>(1, decoded))};
  return rates;
}

// The same screen through ffmpeg's own grabber and the same encoder and settings. Left to itself
// ffmpeg would encode the grabber's pixels as 4:4:4, on three frame threads, which hold every
// picture back by two frames, and with a keyframe every 250 frames: the stream has 4:2:0, one frame
// thread and a keyframe as often as the stream.
Rates ffmpeg(int width, int height, int framesPerSecond) {
  const std::string progress = "/tmp/video-bench-progress.txt";
  const double before = processorSeconds(RUSAGE_CHILDREN);
  const Uptime start = currentUptime();
  const pid_t child = fork();
  if (child == 0) {
    const std::string size = fmt::format("{}x{}", width, height);
    const std::string rate = std::to_string(framesPerSecond);
    const char* display = std::getenv("DISPLAY");
    const std::string seconds = std::to_string(static_cast<int>(measuredTime.count()));
    const std::string keyframes =
        fmt::format("expr:gte(t,n_forced*{:g})", keyframeInterval.count());
    execlp("ffmpeg", "ffmpeg", "-hide_banner", "-loglevel", "fatal", "-y", "-f", "x11grab",
           "-framerate", rate.c_str(), "-video_size", size.c_str(), "-i", display, "-t",
           seconds.c_str(), "-c:v", "libx265", "-preset", "ultrafast", "-tune", "zerolatency",
           "-pix_fmt", "yuv420p", "-force_key_frames", keyframes.c_str(), "-b:v", "12M",
           "-x265-params", "log-level=error:frame-threads=1", "-progress", progress.c_str(), "-f",
           "null", "-", static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  waitpid(child, &status, 0);
  const double elapsed = (currentUptime() - start).count();
  std::ifstream file(progress);
  std::string line;
  long frames = 0;
  while (std::getline(file, line))
    if (line.rfind("frame=", 0) == 0) frames = std::stol(line.substr(6));
  // ffmpeg stops after that much input, which it may take longer than that to encode.
  return {static_cast<double>(frames) / elapsed,
          (processorSeconds(RUSAGE_CHILDREN) - before) / elapsed};
}

double lumaAt(const DecodedPicture& picture, int x, int y) {
  return picture.luma()[static_cast<std::size_t>(y) * picture.width() + x];
}

// What is on the screen now, as the luma of BT.601 at limited range, like the stream's.
std::vector<std::uint8_t> screenLuma() {
  auto connection = XConnection::open();
  const int width = connection->screen().width_in_pixels;
  const int height = connection->screen().height_in_pixels;
  std::vector<std::uint8_t> luma(static_cast<std::size_t>(width) * height);
  for (int row = 0; row < height; row += 64) {
    const int rows = std::min(64, height - row);
    auto image =
        xReply(*connection, xcb_get_image_reply,
               xcb_get_image(connection->get(), XCB_IMAGE_FORMAT_Z_PIXMAP, connection->root(), 0,
                             static_cast<std::int16_t>(row), static_cast<std::uint16_t>(width),
                             static_cast<std::uint16_t>(rows), ~0u));
    libyuv::ARGBToI400(xcb_get_image_data(image.get()), width * 4,
                       luma.data() + static_cast<std::size_t>(row) * width, width, width, rows);
  }
  return luma;
}

class StreamRig {
 public:
  StreamRig(const XScreenCapture& screen, const X265VideoCodec& codec)
      : StreamRig(screenMediaSources(screen, codec, screen)) {}
  explicit StreamRig(VideoStreamMediaSourceFactory sources)
      : coordinator_(HelperVideoStreamCoordinator::create(
            sample::helperKey(), [](const HelperIdentity&) { return true; },
            {.interfaces = interfaces_, .source = std::move(sources)})) {}

  // Starts a stream and a client that hands each picture to `shown`; returns when the stream is
  // offered.
  void start(const VideoStreamRequest& request,
             std::function<void(const ContinuousVideoImage&)> shown) {
    auto fields = sample::challenge().fields();
    fields.expiresAt = currentDate() + 600s;
    const PairingChallenge control(fields);
    std::promise<HelperVideoStreamOutcome> made;
    requested_ = currentUptime();
    coordinator_->make({request, sample::uuid(7), control}, "127.0.0.1", std::nullopt,
                       [&](HelperVideoStreamOutcome outcome) { made.set_value(outcome); });
    lease_.emplace(made.get_future().get().lease());
    client_ = std::make_unique<ContinuousVideoTLSClient>(
        "127.0.0.1",
        AuthenticatedVideoStreamOffer{lease_->offer(), sample::uuid(7), control.sessionID(),
                                      sample::helper(), sample::device()},
        sample::deviceKey(), std::make_shared<ContinuousVideoDecodeGate>());
    receiver_ = std::thread([this, shown = std::move(shown)] {
      try {
        client_->receive(shown, stop_.get_token());
      } catch (const std::exception& error) {
        if (!stop_.stop_requested()) fmt::print(stderr, "stream ended: {}\n", error.what());
      }
    });
  }

  Uptime requested() const { return requested_; }

  ~StreamRig() {
    stop_.request_stop();
    if (lease_) {
      std::promise<void> stopped;
      lease_->cancel();
      lease_->stop([&] { stopped.set_value(); });
      stopped.get_future().get();
    }
    if (receiver_.joinable()) receiver_.join();
  }

 private:
  KernelNetworkInterfaces interfaces_;
  std::shared_ptr<HelperVideoStreamCoordinator> coordinator_;
  std::optional<HelperVideoStreamLease> lease_;
  std::unique_ptr<ContinuousVideoTLSClient> client_;
  std::stop_source stop_;
  std::thread receiver_;
  Uptime requested_;
};

// What is on the screen while a stream's figures are taken.
enum class Scene { text, video };

std::string_view nameOf(Scene scene) {
  return scene == Scene::text ? "scrolling text" : "video on the whole screen";
}

// The stream's frame rate and processor time on one scene, beside ffmpeg's and the encoder's alone
// on the same screen, and the bits of the encoder alone at equal quality.
void frameRates(const XScreenCapture& screen, const X265VideoCodec& codec, const char* size,
                VideoStreamResolution box, VideoStreamFrameRate rate, Scene scene) {
  const auto display = mainDisplay(*screen.displays());
  if (!display) return;
  std::optional<ScrollingText> text;
  std::optional<MovingPicture> video;
  if (scene == Scene::text)
    text.emplace().start();
  else
    video.emplace().start();
  const std::string name = fmt::format("{} {}", size, nameOf(scene));
  const Rates subject = ours(screen, codec, box, rate);
  const int fps = framesPerSecondOf(rate);
  const Rates yardstick = ffmpeg(display->pixelWidth, display->pixelHeight, fps);
  Quality quality;
  const Rates ceiling = encoderAlone(screen, codec, box, rate, quality);
  const std::string grabber = "ffmpeg x11grab, x265 as ours";
  // Of text, nearly every frame asked for, and where ffmpeg falls short of the request, well above
  // it. A video takes all the encoder can give, and ffmpeg's as much.
  const double least = scene == Scene::video                 ? 0
                       : box == VideoStreamResolution::p1080 ? 59
                       : box == VideoStreamResolution::p1440 ? 55
                                                             : 29;
  const double leastRatio = scene == Scene::video || box == VideoStreamResolution::p1080 ? 1 : 1.3;
  printTableLine({.benchmark = fmt::format("{}, frames per second", name),
                  .ours = fmt::format("{:.1f}", subject.framesPerSecond),
                  .yardstick = grabber,
                  .its = fmt::format("{:.1f}", yardstick.framesPerSecond),
                  .ratio = ratioOf(subject.framesPerSecond, yardstick.framesPerSecond),
                  .target = least > 0 ? fmt::format("≥ {:.0f}, ratio ≥ {:.1f}", least, leastRatio)
                                      : fmt::format("ratio ≥ {:.1f}", leastRatio),
                  .met = subject.framesPerSecond >= least &&
                         subject.framesPerSecond >= leastRatio * yardstick.framesPerSecond});
  printTableLine({.benchmark = fmt::format("{}, frames per second", name),
                  .ours = fmt::format("{:.1f}", subject.framesPerSecond),
                  .yardstick = "x265 alone, same screen",
                  .its = fmt::format("{:.1f}", ceiling.framesPerSecond),
                  .ratio = ratioOf(subject.framesPerSecond, ceiling.framesPerSecond)});
  // Bits at equal quality: settings that make the encoder faster must not cost either.
  printTableLine({.benchmark = fmt::format("{}, x265 alone at quantiser {}, luma PSNR dB", name,
                                           fixedQuantizer),
                  .ours = fmt::format("{:.2f}", quality.lumaPSNR),
                  .yardstick = "kbit per picture",
                  .its = fmt::format("{:.1f}", quality.bitsPerPicture / 1000)});
  // Per picture, since a faster stream does more work in the same time.
  const auto perPicture = [](const Rates& rates) {
    return rates.framesPerSecond > 0 ? 1000 * rates.cores / rates.framesPerSecond : 0;
  };
  const bool bounded = scene == Scene::text;
  printTableLine({.benchmark = fmt::format("{}, processor ms per picture", name),
                  .ours = fmt::format("{:.0f}", perPicture(subject)),
                  .yardstick = grabber,
                  .its = fmt::format("{:.0f}", perPicture(yardstick)),
                  .ratio = ratioOf(perPicture(subject), perPicture(yardstick)),
                  .target = bounded ? "ratio ≤ 1" : "",
                  .met = bounded ? std::optional(perPicture(subject) <= perPicture(yardstick))
                                 : std::nullopt});
}

// A minute of scrolling text, long enough for a dozen keyframes: none may hold the pictures behind
// it back by more than three picture intervals.
void longestGap(const XScreenCapture& screen, const X265VideoCodec& codec, const char* size,
                VideoStreamResolution box, VideoStreamFrameRate rate) {
  ScrollingText text;
  text.start();
  const Gaps found = gaps(screen, codec, box, rate, 60s);
  const double most = 3 * 1000.0 / framesPerSecondOf(rate);
  printTableLine({.benchmark = fmt::format(
                      "{} scrolling text over 60 s, longest gap between pictures, ms", size),
                  .ours = fmt::format("{:.1f}", found.longest),
                  .yardstick = fmt::format("median gap, same run; the longest ends in a {}",
                                           found.longestAtKeyframe ? "keyframe" : "delta picture"),
                  .its = fmt::format("{:.1f}", found.median),
                  .ratio = ratioOf(found.longest, found.median),
                  .target = fmt::format("≤ {:.0f}", most),
                  .met = found.longest > 0 && found.longest <= most});
}

void latencies(const XScreenCapture& screen, const X265VideoCodec& codec) {
  ScrollingText text;
  std::mutex lock;
  std::optional<Uptime> firstPicture;
  std::optional<bool> shownWhite;
  std::vector<double> delays;
  std::size_t pictures = 0;
  Uptime markedAt;
  bool markedWhite = false;
  StreamRig rig(screen, codec);
  text.mark(false);
  rig.start(request(VideoStreamResolution::p1080, VideoStreamFrameRate::fps60),
            [&](const ContinuousVideoImage& image) {
              const bool white = lumaAt(image.picture, 112, 112) > 128;
              const std::lock_guard guard(lock);
              ++pictures;
              if (!firstPicture) firstPicture = currentUptime();
              if (white == markedWhite && shownWhite != white && markedAt != Uptime())
                delays.push_back((currentUptime() - markedAt).count() * 1000);
              shownWhite = white;
            });
  std::this_thread::sleep_for(1s);
  for (int change = 0; change < 60; ++change) {
    {
      const std::lock_guard guard(lock);
      markedWhite = !markedWhite;
    }
    const Uptime before = currentUptime();
    text.mark(markedWhite);
    {
      const std::lock_guard guard(lock);
      markedAt = before;
    }
    std::this_thread::sleep_for(120ms);
  }
  const std::lock_guard guard(lock);
  const double first = firstPicture ? (*firstPicture - rig.requested()).count() * 1000 : -1;
  printTableLine({.benchmark = "Request to the first decoded picture, ms",
                  .ours = fmt::format("{:.0f}", first),
                  .target = "≤ 300",
                  .met = firstPicture && first <= 300});
  const double delay = percentile(delays, 0.5);
  printTableLine({.benchmark = "A change to its decoded picture, median ms",
                  .ours = fmt::format("{:.1f}", delay),
                  .yardstick = fmt::format("changes seen of 60, pictures {}", pictures),
                  .its = std::to_string(delays.size()),
                  .target = "≤ 25",
                  .met = !delays.empty() && delay <= 25});
  // Keyframes included, which come every 2 s while the screen changes.
  const double late = percentile(delays, 0.9);
  printTableLine({.benchmark = "A change to its decoded picture, 90th percentile ms",
                  .ours = fmt::format("{:.1f}", late),
                  .target = "≤ 50",
                  .met = !delays.empty() && late <= 50});
}

// The screen's source, counting the bytes of the units that the stream has written whole.
class WrittenBytes final : public VideoStreamMediaSource {
 public:
  WrittenBytes(std::unique_ptr<VideoStreamMediaSource> source, std::atomic<std::uint64_t>& bytes)
      : source_(std::move(source)), bytes_(bytes) {}

  void start(const VideoStreamRequest& request, std::uint64_t generation) override {
    source_->start(request, generation);
  }
  std::optional<std::vector<VideoFragment>> next() override {
    auto fragments = source_->next();
    unitBytes_ = 0;
    if (fragments)
      for (const VideoFragment& fragment : *fragments) unitBytes_ += fragment.fragmentLength;
    return fragments;
  }
  std::optional<ContinuousVideoCapture::Statistics> statistics() override {
    return source_->statistics();
  }
  void complete(bool success) override {
    if (success) bytes_ += unitBytes_;
    source_->complete(success);
  }
  void completeAfterStall() override {
    bytes_ += unitBytes_;
    source_->completeAfterStall();
  }
  bool wakes(std::function<void()> ready) override { return source_->wakes(std::move(ready)); }
  void stop() override { source_->stop(); }

 private:
  std::unique_ptr<VideoStreamMediaSource> source_;
  std::atomic<std::uint64_t>& bytes_;
  std::uint64_t unitBytes_ = 0;
};

// A reader that keeps up, through the whole stream and its socket, against the capture alone on
// the same busy screen: what the socket holds back for a slow reader must cost a fast one neither
// pictures nor bits.
void fastReader(const XScreenCapture& screen, const X265VideoCodec& codec) {
  MovingPicture video;
  video.start();
  const VideoStreamRequest asked =
      request(VideoStreamResolution::p1080, VideoStreamFrameRate::fps60);
  Produced alone;
  {
    ContinuousVideoCapture capture(screen, codec, screen);
    capture.start(asked, 1);
    drain(capture, 1s);
    alone = drain(capture, measuredTime);
  }
  std::atomic<std::uint64_t> pictures = 0;
  std::atomic<std::uint64_t> bytes = 0;
  {
    StreamRig rig([&bytes, sources = screenMediaSources(screen, codec, screen)] {
      return std::make_unique<WrittenBytes>(sources(), bytes);
    });
    rig.start(asked, [&](const ContinuousVideoImage&) { ++pictures; });
    std::this_thread::sleep_for(1s);
    const std::uint64_t picturesBefore = pictures;
    const std::uint64_t bytesBefore = bytes;
    std::this_thread::sleep_for(measuredTime);
    pictures = pictures - picturesBefore;
    bytes = bytes - bytesBefore;
  }
  const double seconds = measuredTime.count();
  const auto perSecond = [&](std::uint64_t count) { return static_cast<double>(count) / seconds; };
  const double ratio = perSecond(pictures) / std::max(1.0, perSecond(alone.units));
  printTableLine({.benchmark = "1080p60 video at 12 Mbit/s to a fast reader, pictures a second",
                  .ours = fmt::format("{:.1f}", perSecond(pictures)),
                  .yardstick = "the capture alone, same screen",
                  .its = fmt::format("{:.1f}", perSecond(alone.units)),
                  .ratio = fmt::format("{:.2f}", ratio),
                  .target = "ratio ≥ 0.9",
                  .met = ratio >= 0.9});
  const double bits = 8 * perSecond(bytes) / 1e6;
  const double aloneBits = 8 * perSecond(alone.bytes) / 1e6;
  const double bitRatio = bits / std::max(1e-6, aloneBits);
  printTableLine({.benchmark = "1080p60 video at 12 Mbit/s to a fast reader, Mbit/s written",
                  .ours = fmt::format("{:.2f}", bits),
                  .yardstick = "the capture alone, same screen",
                  .its = fmt::format("{:.2f}", aloneBits),
                  .ratio = fmt::format("{:.2f}", bitRatio),
                  .target = "ratio 0.9 to 1.1",
                  .met = bitRatio >= 0.9 && bitRatio <= 1.1});
}

void stillScreen(const XScreenCapture& screen, const X265VideoCodec& codec) {
  const auto display = mainDisplay(*screen.displays());
  ScrollingText text;
  std::mutex lock;
  std::vector<std::uint8_t> lastLuma;
  StreamRig rig(screen, codec);
  rig.start(request(VideoStreamResolution::p1080, VideoStreamFrameRate::fps60,
                    VideoStreamExpectedDesktop{display->pixelWidth, display->pixelHeight}),
            [&](const ContinuousVideoImage& image) {
              auto luma = image.picture.luma();
              const std::lock_guard guard(lock);
              lastLuma = std::move(luma);
            });
  text.start();
  std::this_thread::sleep_for(3s);
  text.stop();
  std::this_thread::sleep_for(1s);
  {
    const std::lock_guard guard(lock);
    const double quality = psnr(lastLuma, screenLuma());
    printTableLine({.benchmark = "Luma PSNR 1 s after the last change, dB",
                    .ours = fmt::format("{:.1f}", quality),
                    .target = "≥ 42",
                    .met = quality >= 42});
  }
  const double before = processorSeconds(RUSAGE_SELF);
  const Uptime start = currentUptime();
  std::this_thread::sleep_for(5s);
  const double share =
      100 * (processorSeconds(RUSAGE_SELF) - before) / (currentUptime() - start).count();
  printTableLine({.benchmark = "A still screen, share of a core",
                  .ours = fmt::format("{:.1f} %", share),
                  .target = "≤ 1 %",
                  .met = share <= 1});
}

bool setMode(int width, int height) {
  const std::string name = fmt::format("{}x{}", width, height);
  const std::string add = fmt::format(
      "xrandr --newmode {0} {1} {2} {3} {4} {5} {6} {7} {8} {9} >/dev/null 2>&1; "
      "xrandr --addmode DUMMY0 {0} >/dev/null 2>&1; xrandr --output DUMMY0 --mode {0}",
      name, width * height * 60 / 1e6 * 1.2, width, width + 48, width + 80, width + 160, height,
      height + 3, height + 8, height + 20);
  return std::system(add.c_str()) == 0;
}

}  // namespace
}  // namespace zavo

// With --continue-table it prints only rows, for a table that another program began.
int main(int argc, char** argv) {
  using namespace zavo;
  Logger::setThreshold(Logger::Level::error);
  XScreenCapture screen;
  X265VideoCodec codec;
  bool continued = false;
  // --only=rates, --only=latency, --only=reader, --only=still, --only=video, --only=gaps or
  // --only= one of the sizes below runs those rows alone.
  std::string_view only;
  for (int at = 1; at < argc; ++at) {
    const std::string_view argument = argv[at];
    if (argument == "--continue-table") continued = true;
    if (argument.starts_with("--only=")) only = argument.substr(7);
  }
  if (!continued) printTableHeader();
  if (only == "rates") bitRates(screen, codec);
  if (only == "latency") latencies(screen, codec);
  if (only == "still") stillScreen(screen, codec);
  if (only == "reader") fastReader(screen, codec);
  const bool all = only.empty();
  using enum VideoStreamResolution;
  using enum VideoStreamFrameRate;
  const auto sized = [&](std::string_view size) { return all || only == size; };
  const bool gapsToo = all || only == "gaps";
  if (sized("1080p60")) frameRates(screen, codec, "1080p60", p1080, fps60, Scene::text);
  if (all || only == "video") frameRates(screen, codec, "1080p60", p1080, fps60, Scene::video);
  if (sized("1080p60") || gapsToo) longestGap(screen, codec, "1080p60", p1080, fps60);
  if (all) {
    latencies(screen, codec);
    fastReader(screen, codec);
    stillScreen(screen, codec);
    bitRates(screen, codec);
  }
  if ((sized("1440p60") || gapsToo) && setMode(2560, 1440)) {
    if (sized("1440p60")) frameRates(screen, codec, "1440p60", p1440, fps60, Scene::text);
    longestGap(screen, codec, "1440p60", p1440, fps60);
  }
  if ((sized("2160p30") || gapsToo) && setMode(3840, 2160)) {
    if (sized("2160p30")) frameRates(screen, codec, "2160p30", p2160, fps30, Scene::text);
    longestGap(screen, codec, "2160p30", p2160, fps30);
  }
  if (all || gapsToo || only.ends_with("p60") || only.ends_with("p30")) setMode(1920, 1080);
}
