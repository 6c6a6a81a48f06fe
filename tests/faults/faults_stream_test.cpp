// The screen stream under a display that changes its mode, a device that stops reading, and a
// stream port that is sent garbage: each ends that stream at most, and the next stream is served.
#include <cstddef>
#include <thread>

#include "crypto/random.h"
#include "faults/fault_rig.h"
#include "support/system.h"

namespace zavo {
namespace {

// The first display's mode, given back however the test ends.
class ModeChange {
 public:
  explicit ModeChange(const std::string& mode) {
    shell("/usr/bin/xrandr --output DUMMY0 --mode " + mode);
  }
  ~ModeChange() { shell("/usr/bin/xrandr --output DUMMY0 --mode 1920x1080"); }
};

using StreamFaults = PairedHelperFaults;

// How much the helper may grow while a device holds its stream still. A queue of grabbed pictures
// would pass it within a few, at 8 MB each. A release build grows by 1.4 to 2.2 MB. Under
// ThreadSanitizer the helper grew by 10 MB on a quiet machine, most of it in the first second, and
// by 36 to 39 MB beside two other builds' tests; nothing was queued by its own count.
#if defined(__SANITIZE_THREAD__)
constexpr std::size_t stalledGrowthKiB = 64 * 1024;
#else
constexpr std::size_t stalledGrowthKiB = 32 * 1024;
#endif

TEST_F(StreamFaults, AChangeOfTheDisplayModeEndsTheStreamAndTheNextOneIsServed) {
  const auto offer = requestStream(*phone, device);
  ASSERT_TRUE(offer);
  auto client = streamClient(*offer, device);
  std::optional<ModeChange> smaller;
  // Gives up on a stream that outlives its desktop.
  std::jthread watchdog([&](std::stop_token stop) {
    for (const Uptime deadline = currentUptime() + 30s; currentUptime() < deadline;)
      if (stop.stop_requested())
        return;
      else
        std::this_thread::sleep_for(10ms);
    client.cancel();
  });
  int pictures = 0;
  std::exception_ptr ending;
  try {
    client.receive([&](const ContinuousVideoImage&) {
      if (++pictures == 2) smaller.emplace("1280x720");
    });
  } catch (...) {
    ending = std::current_exception();
  }
  watchdog.request_stop();
  EXPECT_GE(pictures, 2);
  ASSERT_TRUE(smaller);
  // The helper ends it, rather than the device's patience.
  EXPECT_EQ(continuousVideoFailureCategory(ending), ContinuousVideoFailureCategory::connection);

  EXPECT_TRUE(serves(*phone, device));
  const auto during = requestStream(*phone, device);
  ASSERT_TRUE(during);
  auto smallClient = streamClient(*during, device);
  EXPECT_TRUE(watch(smallClient, 2));
  smaller.reset();

  const auto after = requestStream(*phone, device);
  ASSERT_TRUE(after);
  auto next = streamClient(*after, device);
  EXPECT_TRUE(watch(next, 2));
}

// However a test with a stalled reader ends, the reader is let go before it is joined, so that a
// failed step fails the test instead of hanging it until its time limit.
struct LetGo {
  std::atomic<bool>& reading;
  ContinuousVideoTLSClient& client;
  ~LetGo() {
    reading = true;
    client.cancel();
  }
};

TEST_F(StreamFaults, ADeviceThatStopsReadingItsStreamHoldsUpNothingElse) {
  const auto offer = requestStream(*phone, device);
  ASSERT_TRUE(offer);

  // A screen that never rests, so that the helper always has pictures to send.
  const RestlessScreen restless;
  // About a second into the stream, when the helper has grown to what a running stream takes: held
  // from the tenth picture, it grew by 23 to 33 MB more under AddressSanitizer, and then shrank.
  constexpr int stallAt = 30;
  std::atomic<bool> reading = false;
  std::atomic<int> pictures = 0;
  auto client = streamClient(*offer, device);
  std::jthread reader([&] {
    try {
      client.receive([&](const ContinuousVideoImage&) {
        // Holds one picture while the helper goes on sending.
        if (++pictures == stallAt)
          while (!reading) std::this_thread::sleep_for(10ms);
        if (pictures == stallAt + 3) throw Cancelled();
      });
    } catch (const std::exception&) {
    }
  });
  const LetGo letGo{reading, client};
  ASSERT_TRUE(eventually([&] { return pictures == stallAt; }));
  const std::size_t residentBefore = usageOf(helperPid()).residentKiB;

  for (int look = 0; look < 8; ++look) {
    std::this_thread::sleep_for(1s);
    EXPECT_TRUE(serves(*phone, device));
  }
  // At most a few pictures wait for a slow device, never a growing queue of them.
  EXPECT_LT(usageOf(helperPid()).residentKiB, residentBefore + stalledGrowthKiB);
  reading = true;
  reader.join();
  EXPECT_EQ(pictures, stallAt + 3);
}

TEST_F(StreamFaults, AStreamThatIsNotReadEndsWithItsSessionAndHoldsUpNoStop) {
  const auto offer = requestStream(*phone, device);
  ASSERT_TRUE(offer);
  const RestlessScreen restless;
  std::atomic<bool> reading = false;
  std::exception_ptr ending;
  auto client = streamClient(*offer, device);
  std::jthread reader([&] {
    try {
      client.receive([&](const ContinuousVideoImage&) {
        while (!reading) std::this_thread::sleep_for(10ms);
      });
    } catch (...) {
      ending = std::current_exception();
    }
  });
  const LetGo letGo{reading, client};
  std::this_thread::sleep_for(3s);

  // The device goes while its stream is stuck; the stream goes with its session, and a new session
  // gets a new stream.
  phone.reset();
  std::this_thread::sleep_for(2s);
  RawPeer again = connectedPhone();
  ASSERT_TRUE(resume(again, device));
  const auto next = requestStream(again, device);
  ASSERT_TRUE(next);
  reading = true;
  reader.join();
  EXPECT_EQ(continuousVideoFailureCategory(ending), ContinuousVideoFailureCategory::connection);
  auto nextClient = streamClient(*next, device);
  EXPECT_TRUE(watch(nextClient, 2));
}

}  // namespace
}  // namespace zavo
