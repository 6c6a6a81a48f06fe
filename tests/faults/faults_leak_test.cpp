// After a thousand control connections of every kind and a hundred streams, the helper holds what
// it held before: the same threads and descriptors, and about the same memory.
#include "crypto/random.h"
#include "faults/fault_rig.h"
#include "support/system.h"

namespace zavo {
namespace {

// Freed memory that the allocator keeps for reuse, and pages that a stream touched once, are not a
// leak; a quarter of a megabyte for each stream would be. A round of a hundred streams has been
// seen to leave up to 4.2 MB more in a release build, and a fourth round nothing. Under
// AddressSanitizer the process keeps growing by about 3 MB a round where a release build no longer
// does, and the measured round has left up to 8.3 MB, which the same code does not leave without
// it. What the helper itself loses there, the sanitizer reports when it exits.
#if defined(__SANITIZE_ADDRESS__)
constexpr std::size_t allocatorSlackKiB = 16 * 1024;
#else
constexpr std::size_t allocatorSlackKiB = 8 * 1024;
#endif

// One connection, in one of the ways that a device comes and goes.
void comeAndGo(int kind, Device& device) {
  RawPeer phone = connectedPhone();
  switch (kind % 5) {
    case 0: break;
    case 1:
      ASSERT_TRUE(resume(phone, device));
      ASSERT_TRUE(ask(phone, device, HelperMessageType::healthRequest));
      break;
    case 2:
      (void)phone.send(sample::frameOf("{\"kind\":\"sessionHello\""));
      EXPECT_NE(phone.awaitEnd(), RawPeer::Ending::none);
      return;
    case 3:
      ASSERT_TRUE(resume(phone, device));
      phone.abort();
      return;
    default:
      // Half a frame, and gone.
      (void)phone.send(Bytes{0, 0, 1});
      break;
  }
  phone.endOutput();
  EXPECT_NE(phone.awaitEnd(), RawPeer::Ending::none);
}

void stream(RawPeer& phone, Device& device) {
  const auto offer = requestStream(phone, device);
  ASSERT_TRUE(offer);
  auto client = streamClient(*offer, device);
  EXPECT_TRUE(watch(client, 1));
}

// Once the pool of worker threads that the windows' toolkit keeps has let its idle ones go, which
// takes it half a minute.
ProcessUsage settled(pid_t pid) {
  ProcessUsage usage = usageOf(pid);
  for (auto [unchanged, looks] = std::pair{0, 0}; unchanged < 35 && looks < 120; ++looks) {
    std::this_thread::sleep_for(1s);
    const ProcessUsage now = usageOf(pid);
    unchanged =
        now.threads == usage.threads && now.descriptors == usage.descriptors ? unchanged + 1 : 0;
    usage = now;
  }
  return usage;
}

using Leaks = PairedHelperFaults;

TEST_F(Leaks, NoneAfterAThousandConnectionsAndAHundredStreams) {
  // The same device comes and goes in sessions of its own.
  Device visitor = device;
  // One round first, for what the first of each kind sets up once and keeps, and for what the
  // allocator comes to keep of streams and connections.
  const auto round = [&] {
    // A session of its own, as a device opens one after pairing: the pairing's session lapses
    // within minutes, sooner than a round in a slow build.
    phone.emplace(connectedPhone());
    ASSERT_TRUE(resume(*phone, device));
    for (int kind = 0; kind < 1'000 && !HasFatalFailure(); ++kind) {
      comeAndGo(kind, visitor);
      // As a device does, so that its connection is not ended as idle in a slow build.
      if (kind % 100 == 0) {
        EXPECT_TRUE(serves(*phone, device));
      }
    }
    for (int count = 0; count < 100 && !HasFatalFailure(); ++count) stream(*phone, device);
  };
  round();
  ASSERT_FALSE(HasFailure());
  const ProcessUsage before = settled(helperPid());

  round();
  ASSERT_TRUE(serves(*phone, device));

  const ProcessUsage after = settled(helperPid());
  EXPECT_EQ(after.threads, before.threads);
  EXPECT_EQ(after.descriptors, before.descriptors);
  EXPECT_LE(after.residentKiB, before.residentKiB + allocatorSlackKiB)
      << "from " << before.residentKiB << " KiB";
  std::cout << "resident " << before.residentKiB << " KiB before, " << after.residentKiB
            << " KiB after; threads " << after.threads << ", descriptors " << after.descriptors
            << "\n";
}

}  // namespace
}  // namespace zavo
