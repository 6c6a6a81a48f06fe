#include <gtest/gtest.h>

#include <thread>

#include "service/trust/paired_peer_snapshot.h"
#include "support/samples.h"

namespace zavo {
namespace {

TEST(PairedPeerSnapshot, HoldsExactIdentities) {
  HelperPairedPeerSnapshot snapshot;
  EXPECT_FALSE(snapshot.contains(sample::device()));
  snapshot.replace({sample::device(), sample::device(), sample::device(2)});
  EXPECT_TRUE(snapshot.contains(sample::device()));
  EXPECT_FALSE(snapshot.contains(sample::impostor()));
  snapshot.insert(sample::device());
  snapshot.remove(sample::device(3));
  snapshot.remove(sample::device());
  EXPECT_FALSE(snapshot.contains(sample::device()));
  EXPECT_TRUE(snapshot.contains(sample::device(2)));
  snapshot.replace({sample::device(3)});
  EXPECT_FALSE(snapshot.contains(sample::device(2)));
  snapshot.clear();
  EXPECT_FALSE(snapshot.contains(sample::device(3)));
}

TEST(PairedPeerSnapshot, IsReadWhileItIsWritten) {
  HelperPairedPeerSnapshot snapshot;
  snapshot.insert(sample::device());
  std::jthread reader([&](std::stop_token stop) {
    while (!stop.stop_requested()) EXPECT_TRUE(snapshot.contains(sample::device()));
  });
  for (int round = 0; round < 2'000; ++round) {
    snapshot.replace({sample::device(), sample::device(2)});
    snapshot.remove(sample::device(2));
  }
}

}  // namespace
}  // namespace zavo
