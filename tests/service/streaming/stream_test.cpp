#include <gtest/gtest.h>

#include <dirent.h>

#include <algorithm>
#include <cmath>
#include <future>
#include <thread>

#include "companion/continuous_video_client.h"
#include "platform/linux/kernel_network_interfaces.h"
#include "platform/linux/x265_video_codec.h"
#include "platform/linux/x_screen_capture.h"
#include "service/streaming/coordinator.h"
#include "service/streaming/stream_connection.h"
#include "support/errors.h"
#include "support/samples.h"
#include "support/screen_painter.h"
#include "support/slow_link.h"
#include "support/system.h"
#include "support/test_lan.h"

namespace zavo {
namespace {

std::size_t threadCount() {
  std::size_t count = 0;
  if (DIR* tasks = opendir("/proc/self/task")) {
    while (const dirent* entry = readdir(tasks))
      if (entry->d_name[0] != '.') ++count;
    closedir(tasks);
  }
  return count;
}

VideoStreamRequest request() {
  return VideoStreamRequest({.resolution = VideoStreamResolution::p1080,
                             .frameRate = VideoStreamFrameRate::fps60,
                             .targetBitRate = 12'000'000,
                             .nonce = Bytes(16, 9)});
}

PairingChallenge controlSession(Date expiry = currentDate() + 600s) {
  auto fields = sample::challenge().fields();
  fields.expiresAt = expiry;
  return PairingChallenge(fields);
}

// The screen's source, counting how often the send loop asks it for a unit.
class CountedSource final : public VideoStreamMediaSource {
 public:
  CountedSource(std::unique_ptr<VideoStreamMediaSource> source, std::atomic<int>& asked)
      : source_(std::move(source)), asked_(asked) {}

  void start(const VideoStreamRequest& request, std::uint64_t generation) override {
    source_->start(request, generation);
  }
  std::optional<std::vector<VideoFragment>> next() override {
    ++asked_;
    return source_->next();
  }
  std::optional<ContinuousVideoCapture::Statistics> statistics() override {
    return source_->statistics();
  }
  void complete(bool success) override { source_->complete(success); }
  void completeAfterStall() override { source_->completeAfterStall(); }
  bool wakes(std::function<void()> ready) override { return source_->wakes(std::move(ready)); }
  void stop() override { source_->stop(); }

 private:
  std::unique_ptr<VideoStreamMediaSource> source_;
  std::atomic<int>& asked_;
};

class Stream : public testing::Test {
 protected:
  std::shared_ptr<HelperVideoStreamCoordinator> makeCoordinator() {
    return HelperVideoStreamCoordinator::create(
        sample::helperKey(),
        [this](const HelperIdentity& device) {
          return paired.load() && device == sample::device();
        },
        {.interfaces = interfaces,
         .source = [this, sources = screenMediaSources(screen, codec, screen)] {
           return std::make_unique<CountedSource>(sources(), asked);
         }});
  }

  HelperVideoStreamOutcome make(HelperVideoStreamCoordinator& coordinator,
                                PairingChallenge control = controlSession()) {
    std::promise<HelperVideoStreamOutcome> outcome;
    coordinator.make({request(), requestID, control}, "127.0.0.1", std::nullopt,
                     [&](HelperVideoStreamOutcome made) { outcome.set_value(std::move(made)); });
    return outcome.get_future().get();
  }

  static void stopAll(HelperVideoStreamCoordinator& coordinator) {
    std::promise<void> stopped;
    coordinator.stopAll([&] { stopped.set_value(); });
    stopped.get_future().get();
  }

  static void stop(const HelperVideoStreamLease& lease) {
    std::promise<void> stopped;
    lease.stop([&] { stopped.set_value(); });
    stopped.get_future().get();
  }

  AuthenticatedVideoStreamOffer authenticated(const VideoStreamOffer& offer,
                                              const PairingChallenge& control) const {
    return {offer, requestID, control.sessionID(), sample::helper(), sample::device()};
  }

  // Runs a client until it has shown `pictures` pictures or ends; returns how it ended.
  std::string receive(const AuthenticatedVideoStreamOffer& offer, std::size_t pictures,
                      std::vector<ContinuousVideoImage>& shown,
                      Ed25519PrivateKey key = sample::deviceKey()) {
    ContinuousVideoTLSClient client("127.0.0.1", offer, key,
                                    std::make_shared<ContinuousVideoDecodeGate>());
    return outcomeOf([&] {
      client.receive([&](const ContinuousVideoImage& image) {
        shown.push_back(image);
        if (shown.size() >= pictures) throw Cancelled();
      });
    });
  }

  const Uuid requestID = sample::uuid(0x42);
  std::atomic<bool> paired = true;
  std::atomic<int> asked = 0;
  ScreenPainter painter;
  XScreenCapture screen;
  X265VideoCodec codec;
  KernelNetworkInterfaces interfaces;
};

TEST_F(Stream, ShowsTheDrawnPictureToThePinnedDeviceAndEndsWithItsLease) {
  const auto pattern = testPattern(painter.width(), painter.height(), 5);
  painter.draw(pattern);
  const auto coordinator = makeCoordinator();
  const auto control = controlSession();
  const auto made = make(*coordinator, control);
  ASSERT_TRUE(made.succeeded());
  const HelperVideoStreamLease lease = made.lease();
  EXPECT_EQ(lease.offer().generation(), 1u);
  EXPECT_LE(lease.offer().expiresUnixMilliseconds() - lease.offer().issuedUnixMilliseconds(),
            20'000);
  EXPECT_ERROR(make(*coordinator).lease(), HelperVideoStreamCoordinatorError::busy);
  std::promise<void> ended;
  lease.whenEnded([&] { ended.set_value(); });

  std::vector<ContinuousVideoImage> shown;
  EXPECT_EQ(receive(authenticated(lease.offer(), control), 1, shown),
            "cancelled in N4zavo9CancelledE");
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_LT(meanDifference(shown[0].picture.bgra(), pattern), 6.0);
  // The device hung up: the lease's holder learns that the stream is over.
  ASSERT_EQ(ended.get_future().wait_for(30s), std::future_status::ready);

  // One connection per offer: the server has ended with its first.
  std::vector<ContinuousVideoImage> again;
  EXPECT_NE(receive(authenticated(lease.offer(), control), 1, again), "succeeds");
  EXPECT_TRUE(again.empty());

  // Cancelled, the stream still holds its slot until it has stopped.
  lease.cancel();
  EXPECT_ERROR(make(*coordinator).lease(), HelperVideoStreamCoordinatorError::busy);
  stop(lease);
  const auto next = make(*coordinator, control);
  ASSERT_TRUE(next.succeeded());
  EXPECT_EQ(next.lease().offer().generation(), 2u);
  stop(next.lease());
}

// The send loop waits for the capture to wake it rather than asking it again and again, which
// would cost a still screen its processor time and a moving one the time between two askings.
TEST_F(Stream, AsksTheCaptureForItsNextPictureWhenWokenWhileTheScreenIsStill) {
  painter.draw(testPattern(painter.width(), painter.height(), 3));
  const auto coordinator = makeCoordinator();
  const auto control = controlSession();
  const auto lease = make(*coordinator, control).lease();
  int askedWhileStill = 0;
  std::vector<ContinuousVideoImage> shown;
  ContinuousVideoTLSClient client("127.0.0.1", authenticated(lease.offer(), control),
                                  sample::deviceKey(),
                                  std::make_shared<ContinuousVideoDecodeGate>());
  outcomeOf([&] {
    client.receive([&](const ContinuousVideoImage& image) {
      shown.push_back(image);
      const int before = asked;
      // Half a second of a still screen: a loop that asked every few milliseconds would ask a
      // hundred times, and a slow machine only makes it ask less.
      std::this_thread::sleep_for(500ms);
      askedWhileStill = asked - before;
      throw Cancelled();
    });
  });
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_LE(askedWhileStill, 12);
  lease.cancel();
  stop(lease);
}

TEST_F(Stream, SendsNothingToASecondConnectionWhileTheFirstStreams) {
  const auto coordinator = makeCoordinator();
  const auto control = controlSession();
  const auto lease = make(*coordinator, control).lease();
  std::atomic<std::size_t> first = 0;
  std::thread reader([&] {
    ContinuousVideoTLSClient client("127.0.0.1", authenticated(lease.offer(), control),
                                    sample::deviceKey(),
                                    std::make_shared<ContinuousVideoDecodeGate>());
    outcomeOf([&] {
      client.receive([&](const ContinuousVideoImage&) {
        if (++first == 3) throw Cancelled();
      });
    });
  });
  ASSERT_TRUE(eventually([&] { return first > 0; }));
  std::vector<ContinuousVideoImage> second;
  EXPECT_NE(receive(authenticated(lease.offer(), control), 1, second), "succeeds");
  for (std::uint32_t round = 0; first < 3 && round < 100; ++round) painter.noise(round);
  reader.join();
  EXPECT_EQ(first, 3u);
  EXPECT_TRUE(second.empty());
  stop(lease);
}

TEST_F(Stream, SendsNoPictureToAWrongPinOrAnotherDevice) {
  const auto coordinator = makeCoordinator();
  const auto control = controlSession();
  const auto lease = make(*coordinator, control).lease();

  auto fields = lease.offer().fields();
  fields.certificateSHA256[0] ^= 1;
  std::vector<ContinuousVideoImage> shown;
  EXPECT_EQ(receive(authenticated(VideoStreamOffer(fields), control), 1, shown),
            outcomeFor(ContinuousVideoClientError::untrustedCertificate));

  stop(lease);

  // Another paired device's proof is not this session's device's.
  const auto next = make(*coordinator, control).lease();
  auto impostor = authenticated(next.offer(), control);
  impostor.deviceIdentity = sample::device(2);
  EXPECT_EQ(receive(impostor, 1, shown, sample::deviceKey(2)),
            outcomeFor(ContinuousVideoClientError::disconnected));
  EXPECT_TRUE(shown.empty());
  stop(next);
}

TEST_F(Stream, EndsWhenTheDeviceIsUnpaired) {
  const auto coordinator = makeCoordinator();
  const auto control = controlSession();
  const auto lease = make(*coordinator, control).lease();
  std::atomic<std::size_t> shown = 0;
  std::thread unpair([&] {
    ASSERT_TRUE(eventually([&] { return shown > 0; }));
    paired = false;
    painter.noise(1);
  });
  ContinuousVideoTLSClient client("127.0.0.1", authenticated(lease.offer(), control),
                                  sample::deviceKey(),
                                  std::make_shared<ContinuousVideoDecodeGate>());
  EXPECT_EQ(outcomeOf([&] { client.receive([&](const ContinuousVideoImage&) { ++shown; }); }),
            outcomeFor(ContinuousVideoClientError::disconnected));
  unpair.join();
  stop(lease);
  paired = true;
  EXPECT_TRUE(make(*coordinator).succeeded());
  coordinator->stopAll();
}

TEST_F(Stream, ShowsNothingOfAnotherDesktopThanTheExpectedOne) {
  const auto coordinator = makeCoordinator();
  const auto control = controlSession();
  auto fields = request().fields();
  fields.expectedDesktop = VideoStreamExpectedDesktop{1280, 720};
  std::promise<HelperVideoStreamOutcome> outcome;
  coordinator->make({VideoStreamRequest(fields), requestID, control}, "127.0.0.1", std::nullopt,
                    [&](HelperVideoStreamOutcome made) { outcome.set_value(std::move(made)); });
  const auto lease = outcome.get_future().get().lease();
  std::vector<ContinuousVideoImage> shown;
  EXPECT_EQ(receive(authenticated(lease.offer(), control), 1, shown),
            outcomeFor(ContinuousVideoClientError::disconnected));
  EXPECT_TRUE(shown.empty());
  stop(lease);
}

TEST_F(Stream, EndsWhenTheExpectedDesktopChangesSize) {
  const auto coordinator = makeCoordinator();
  const auto control = controlSession();
  auto fields = request().fields();
  fields.expectedDesktop = VideoStreamExpectedDesktop{painter.width(), painter.height()};
  std::promise<HelperVideoStreamOutcome> outcome;
  coordinator->make({VideoStreamRequest(fields), requestID, control}, "127.0.0.1", std::nullopt,
                    [&](HelperVideoStreamOutcome made) { outcome.set_value(std::move(made)); });
  const auto lease = outcome.get_future().get().lease();
  std::atomic<std::size_t> shown = 0;
  std::thread resize([&] {
    ASSERT_TRUE(eventually([&] { return shown > 0; }));
    shell("xrandr --output DUMMY0 --mode 1280x1024");
  });
  ContinuousVideoTLSClient client("127.0.0.1", authenticated(lease.offer(), control),
                                  sample::deviceKey(),
                                  std::make_shared<ContinuousVideoDecodeGate>());
  EXPECT_EQ(outcomeOf([&] { client.receive([&](const ContinuousVideoImage&) { ++shown; }); }),
            outcomeFor(ContinuousVideoClientError::disconnected));
  resize.join();
  shell("xrandr --output DUMMY0 --mode 1920x1080");
  stop(lease);
}

TEST_F(Stream, IsServedOnTheLANInterfaceOfItsControlConnection) {
  TestLAN lan;
  std::optional<HelperLANInterfaceAddress> wire;
  for (const auto& address : HelperLANInterfaceCatalog(interfaces).currentAddresses())
    if (address.host == TestLAN::helperIPv4) wire = address;
  ASSERT_TRUE(wire);
  const auto coordinator = makeCoordinator();
  const auto control = controlSession();
  std::promise<HelperVideoStreamOutcome> outcome;
  // As a user's helper runs: binding the listener to its interface needs no privilege.
  withoutPrivileges([&] {
    coordinator->make({request(), requestID, control}, TestLAN::helperIPv4, wire,
                      [&](HelperVideoStreamOutcome made) { outcome.set_value(std::move(made)); });
  });
  const auto lease = outcome.get_future().get().lease();

  std::unique_ptr<ContinuousVideoTLSClient> client;
  lan.onPhone([&] {
    client = std::make_unique<ContinuousVideoTLSClient>(
        TestLAN::helperIPv4, authenticated(lease.offer(), control), sample::deviceKey(),
        std::make_shared<ContinuousVideoDecodeGate>(), ContinuousVideoReceiveTimeouts{},
        PinnedTLSConnection::Route{interfaces, hardwareNamed("phone0")});
  });
  std::size_t shown = 0;
  EXPECT_EQ(outcomeOf([&] {
              client->receive([&](const ContinuousVideoImage&) {
                if (++shown == 2) throw Cancelled();
              });
            }),
            "cancelled in N4zavo9CancelledE");
  EXPECT_EQ(shown, 2u);
  stop(lease);
}

// A phone that takes a quarter of what the stream asks for: 3 of 12 Mbit/s.
constexpr std::size_t slowLinkBytesPerSecond = 3'000'000 / 8;
// How old a picture may be when a slow device reads it, once the stream has settled.
constexpr Seconds freshness = 0.5s;

// The display at a size that a busy machine encodes at the picture rate, given back however the
// test ends.
class SmallDisplay {
 public:
  SmallDisplay() {
    shell(
        "xrandr --newmode 960x540 37.3 960 1008 1040 1120 540 543 548 560 >/dev/null 2>&1; "
        "xrandr --addmode DUMMY0 960x540 >/dev/null 2>&1; xrandr --output DUMMY0 --mode 960x540");
  }
  ~SmallDisplay() { shell("xrandr --output DUMMY0 --mode 1920x1080"); }
};

// New noise in a corner of the display every few milliseconds: pictures of about what a 12 Mbit/s
// stream spends on each at 60 a second, and always more than a slow device takes.
class BusyScreen {
 public:
  explicit BusyScreen(ScreenPainter& painter)
      : painting_([&painter](std::stop_token stop) {
          for (std::uint32_t seed = 0; !stop.stop_requested(); ++seed) {
            painter.noise(seed, 240, 135);
            painter.sync();
            std::this_thread::sleep_for(10ms);
          }
        }) {}

 private:
  std::jthread painting_;
};

// A picture as a device read it.
struct Reading {
  // Since the device began reading.
  Seconds at;
  // How long ago the screen showed it.
  Seconds age;
  // What the link had passed on by then.
  std::size_t passed = 0;
};

// The pictures read from some time on: how many, how many of them were too old, and the oldest.
struct Freshness {
  std::size_t pictures = 0;
  std::size_t stale = 0;
  Seconds oldest{0};
};

Freshness freshnessFrom(const std::vector<Reading>& readings, Seconds since) {
  Freshness found;
  for (const Reading& reading : readings) {
    if (reading.at < since) continue;
    ++found.pictures;
    if (reading.age >= freshness) ++found.stale;
    found.oldest = std::max(found.oldest, reading.age);
  }
  return found;
}

class SlowStream : public Stream {
 protected:
  // Reads the stream through a slow link for `length`, holding the link for `held` from `holdAt`
  // on; how the stream ended and what was read, every picture decoded in order, and what the link
  // had passed on while it was held.
  std::string read(Seconds length, std::vector<Reading>& readings, Seconds holdAt = 0s,
                   Seconds held = 0s, std::size_t* passedWhileHeld = nullptr) {
    const SmallDisplay small;
    const BusyScreen busy(painter);
    const auto coordinator = makeCoordinator();
    const auto control = controlSession();
    const auto lease = make(*coordinator, control).lease();
    SlowLink link(lease.offer().port(), slowLinkBytesPerSecond);
    // Patient enough to wait out the hold in the middle of a picture.
    ContinuousVideoTLSClient client(SlowLink::host, authenticated(lease.offer(), control),
                                    sample::deviceKey(),
                                    std::make_shared<ContinuousVideoDecodeGate>(),
                                    {.partialFrame = held + 10s, .partialRecord = held + 10s});
    const Uptime start = currentUptime();
    // Holds the link, and gives up on a stream that has stopped showing pictures.
    std::jthread clock([&](std::stop_token stop) {
      for (; !stop.stop_requested(); std::this_thread::sleep_for(10ms)) {
        const Seconds now = currentUptime() - start;
        const bool holding = now >= holdAt && now < holdAt + held;
        link.hold(holding);
        if (holding && passedWhileHeld) *passedWhileHeld = link.passedByteCount();
        if (now > length + 10s) client.cancel();
      }
    });
    const std::string outcome = outcomeOf([&] {
      client.receive([&](const ContinuousVideoImage& image) {
        const Uptime now = currentUptime();
        const Uptime taken{std::chrono::microseconds(image.captureTimestampMicroseconds)};
        readings.push_back({now - start, now - taken, link.passedByteCount()});
        if (now - start >= length) throw Cancelled();
      });
    });
    clock.request_stop();
    lease.cancel();
    stop(lease);
    return outcome;
  }
};

TEST_F(SlowStream, ShowsADeviceOnASlowLinkThePresentAndNotThePast) {
  std::vector<Reading> readings;
  EXPECT_EQ(read(20s, readings), "cancelled in N4zavo9CancelledE");
  const Freshness settled = freshnessFrom(readings, 10s);
  // Pictures keep coming, at what the link carries.
  EXPECT_GE(settled.pictures, 20u);
  EXPECT_EQ(settled.stale, 0u) << "of " << settled.pictures << ", the oldest "
                               << settled.oldest.count() << " s";
}

TEST_F(SlowStream, ShowsADeviceThatPausedThePresentSoonAfterItReadsAgain) {
  std::vector<Reading> readings;
  constexpr Seconds holdAt = 3s;
  constexpr Seconds held = 20s;
  constexpr Seconds resumed = holdAt + held;
  std::size_t passedWhileHeld = 0;
  EXPECT_EQ(read(resumed + 4s, readings, holdAt, held, &passedWhileHeld),
            "cancelled in N4zavo9CancelledE");
  // What was on its way when the device paused cannot be called back: what the link and the kernel
  // held, and the rest of the picture whose bytes had begun to go out.
  constexpr std::size_t onItsWay =
      2 * SlowLink::heldByteCount + VideoStreamConnection::largestUnsentByteCount;
  // What the device may have read of the next picture by the time it shows one.
  constexpr std::size_t readAhead = 16'384;
  // Every picture that began behind those bytes is of the present, none of what the helper had
  // made for the device while it did not read.
  std::size_t pictures = 0;
  std::size_t past = 0;
  std::size_t begun = passedWhileHeld;
  for (const Reading& reading : readings) {
    if (reading.at < resumed) continue;
    // Where its bytes began, as far as the device can tell: behind those of the picture before.
    const std::size_t began = begun - passedWhileHeld;
    begun = reading.passed;
    ++pictures;
    if (began <= onItsWay + readAhead) {
      if (reading.age >= freshness) ++past;
      continue;
    }
    EXPECT_LT(reading.age, freshness)
        << "picture " << pictures << " after the pause, begun " << began
        << " bytes into it, behind " << past << " of the past";
  }
  EXPECT_GE(pictures, 10u);
  // The past that the link and the kernel held: one or two of these pictures, and the one being
  // written.
  EXPECT_LE(past, 3u);
}

TEST(StreamSocket, ListensOnlyOnLoopbackOrATailscaleAddress) {
  KernelNetworkInterfaces interfaces;
  auto [socket, port] = VideoStreamTLSServer::bindSocket("127.0.0.1", std::nullopt, interfaces);
  EXPECT_TRUE(socket);
  EXPECT_NE(port, 0);
  for (const char* host : {"100.63.255.255", "100.128.0.1", "10.0.0.1", "localhost", "::1",
                           "100.64.0", "100.64.0.1.2", "100.064.0.1x", ""})
    EXPECT_ERROR(VideoStreamTLSServer::bindSocket(host, std::nullopt, interfaces),
                 VideoStreamServerError::invalidAddress)
        << host;
  // In the range, but not this machine's.
  EXPECT_ERROR(VideoStreamTLSServer::bindSocket("100.127.255.254", std::nullopt, interfaces),
               VideoStreamServerError::socketFailure);
  const HelperLANInterfaceAddress lan{.interfaceName = "eth9",
                                      .interfaceIndex = 9,
                                      .kind = HelperLANInterfaceKind::ethernet,
                                      .host = "192.168.1.20"};
  EXPECT_ERROR(VideoStreamTLSServer::bindSocket("192.168.1.21", lan, interfaces),
               VideoStreamServerError::invalidAddress);
}

TEST(StreamClient, RefusesWhatItCannotConnectTo) {
  const VideoStreamOffer offer({.request = request(),
                                .streamID = sample::uuid(1),
                                .generation = 1,
                                .port = 1,
                                .certificateSHA256 = Bytes(32, 0),
                                .issuedUnixMilliseconds = 1,
                                .expiresUnixMilliseconds = 2});
  const AuthenticatedVideoStreamOffer accepted{offer, sample::uuid(2), sample::uuid(3),
                                               sample::helper(), sample::device()};
  const auto make = [&](std::string host, ContinuousVideoReceiveTimeouts timeouts = {},
                        Ed25519PrivateKey key = sample::deviceKey()) {
    return outcomeOf([&] {
      ContinuousVideoTLSClient client(host, accepted, key,
                                      std::make_shared<ContinuousVideoDecodeGate>(), timeouts);
    });
  };
  const auto refused = outcomeFor(ContinuousVideoClientError::invalidEndpoint);
  EXPECT_EQ(make(""), refused);
  EXPECT_EQ(make(" 127.0.0.1"), refused);
  EXPECT_EQ(make("127.0.0.1\n"), refused);
  EXPECT_EQ(make("\v127.0.0.1"), refused);
  EXPECT_EQ(make("127.0.0.1\u3000"), refused);
  EXPECT_EQ(make("127.0.0.1", {}, sample::deviceKey(2)), refused);
  for (const Seconds timeout : {Seconds(0), Seconds(-1), Seconds(300.5), Seconds(std::nan(""))})
    EXPECT_EQ(make("127.0.0.1", {.firstFrame = timeout}), refused) << timeout.count();
  EXPECT_EQ(make("127.0.0.1", {.firstFrame = 300s}), "succeeds");
  // Without a route a name will do; it is looked up when the stream starts.
  EXPECT_EQ(make("localhost"), "succeeds");
  EXPECT_EQ(make(std::string("local\0host", 10)), refused);
}

TEST_F(Stream, RefusesASessionThatIsAboutToExpireAndStopsAStreamNobodyCameTo) {
  const auto coordinator = makeCoordinator();
  EXPECT_ERROR(make(*coordinator, controlSession(currentDate() + 2s)).lease(),
               VideoStreamServerError::unauthorized);
  // The refused start still used a generation.
  const auto lease = make(*coordinator).lease();
  EXPECT_EQ(lease.offer().generation(), 2u);

  std::promise<void> stopped;
  coordinator->stopAll([&] { stopped.set_value(); });
  stopped.get_future().get();
  EXPECT_TRUE(make(*coordinator).succeeded());
  coordinator->stopAll();
}

TEST_F(Stream, StopsEveryStreamEvenWhileItsReaderIsStalled) {
  const auto coordinator = makeCoordinator();
  const auto control = controlSession();
  const auto lease = make(*coordinator, control).lease();
  std::atomic<bool> stalled = false;
  std::atomic<bool> drawing = true;
  std::thread client([&] {
    ContinuousVideoTLSClient reader("127.0.0.1", authenticated(lease.offer(), control),
                                    sample::deviceKey(),
                                    std::make_shared<ContinuousVideoDecodeGate>());
    outcomeOf([&] {
      reader.receive([&](const ContinuousVideoImage&) {
        stalled = true;
        while (drawing) std::this_thread::sleep_for(10ms);
      });
    });
  });
  // Large pictures, until the reader's buffers are full. Noise on a quarter of the screen leaves a
  // busy machine the time to encode them, and the stop then waits for one encode at most. Bounded,
  // so that a stream that never shows its reader a picture fails here and says so.
  const Uptime deadline = currentUptime() + 60s;
  for (std::uint32_t round = 0; (!stalled || round < 30) && currentUptime() < deadline; ++round)
    painter.noise(round, painter.width() / 2, painter.height() / 2);
  if (!stalled) {
    drawing = false;
    stopAll(*coordinator);
    client.join();
    FAIL() << "the reader was shown no picture";
  }

  std::promise<void> stopped;
  coordinator->stopAll([&] { stopped.set_value(); });
  EXPECT_EQ(stopped.get_future().wait_for(10s), std::future_status::ready);
  // A start that comes after it finds the slot free.
  EXPECT_TRUE(make(*coordinator).succeeded());
  drawing = false;
  client.join();

  // Started and stopped at once, a stream leaves the coordinator free too.
  stopAll(*coordinator);
  std::promise<HelperVideoStreamOutcome> racing;
  coordinator->make({request(), requestID, control}, "127.0.0.1", std::nullopt,
                    [&](HelperVideoStreamOutcome made) { racing.set_value(std::move(made)); });
  stopAll(*coordinator);
  racing.get_future().get();
  EXPECT_TRUE(make(*coordinator).succeeded());
  coordinator->stopAll();
}

TEST_F(Stream, LeavesNoThreadOrDescriptorBehind) {
  // The screen keeps one connection for its listings, for as long as it lives.
  ASSERT_TRUE(screen.displays());
  // The thread sanitizer starts a thread of its own with the first thread of the process.
  std::thread([] {}).join();
  const std::size_t threads = threadCount();
  const std::size_t descriptors = openDescriptorCount();
  {
    const auto coordinator = makeCoordinator();
    // Enough to show what each stream leaves behind within the time that a busy machine gives a
    // test; the fault tests run a hundred streams with more time.
    for (int round = 0; round < 20; ++round) {
      const auto control = controlSession();
      const auto lease = make(*coordinator, control).lease();
      std::vector<ContinuousVideoImage> shown;
      receive(authenticated(lease.offer(), control), 1, shown);
      EXPECT_EQ(shown.size(), 1u) << round;
      lease.cancel();
      stop(lease);
    }
  }
  EXPECT_TRUE(eventually([&] { return threadCount() <= threads; })) << threadCount();
  EXPECT_EQ(openDescriptorCount(), descriptors);
  EXPECT_EQ(shell("ipcs -m | grep -c '^0x' || true"), "0\n");
}

}  // namespace
}  // namespace zavo
