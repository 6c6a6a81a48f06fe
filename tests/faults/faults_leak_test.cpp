// After a thousand control connections of every kind and a hundred streams, the helper holds what
// it held before: the same threads and descriptors, and about the same memory.
#include "crypto/random.h"
#include "faults/fault_rig.h"
#include "support/system.h"

namespace zavo {
namespace {

// Freed memory that the allocator keeps for reuse, and pages that a stream touched once, are not a
// leak; a tenth of a megabyte for each of the thousand connections would be.
constexpr std::size_t allocatorSlackKiB = 24 * 1024;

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

bool settlesAt(pid_t pid, const ProcessUsage& before) {
  return eventually([&] {
    const auto now = usageOf(pid);
    return now.threads == before.threads && now.descriptors == before.descriptors;
  });
}

using Leaks = PairedHelperFaults;

TEST_F(Leaks, NoneAfterAThousandConnectionsAndAHundredStreams) {
  // What the first of each kind sets up once, and keeps.
  for (int kind = 0; kind < 50; ++kind) comeAndGo(kind, device);
  for (int count = 0; count < 3; ++count) stream(*phone, device);
  ASSERT_FALSE(HasFailure());
  std::this_thread::sleep_for(2s);
  const ProcessUsage before = usageOf(helperPid());

  for (int kind = 0; kind < 1'000 && !HasFatalFailure(); ++kind) comeAndGo(kind, device);
  for (int count = 0; count < 100 && !HasFatalFailure(); ++count) stream(*phone, device);

  EXPECT_TRUE(settlesAt(helperPid(), before));
  const ProcessUsage after = usageOf(helperPid());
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
