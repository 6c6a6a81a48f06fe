#include "service/streaming/preview_lease.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace zavo {
namespace {

const Uuid a = *Uuid::parse("00000000-0000-0000-0000-00000000000a");
const Uuid b = *Uuid::parse("00000000-0000-0000-0000-00000000000b");

Uptime at(double seconds) { return Uptime(Seconds(seconds)); }

class PreviewLease : public testing::Test {
 protected:
  std::function<void()> note(std::string name) {
    return [this, name] { ran.push_back(name); };
  }

  HelperVideoPreviewLease lease{5s};
  std::vector<std::string> ran;
};

TEST_F(PreviewLease, PassesToAnotherOwnerOnlyOnceItHasLapsed) {
  ASSERT_TRUE(lease.acquire(a, at(100), note("a")));
  EXPECT_FALSE(lease.acquire(b, at(104.9), note("b")));
  EXPECT_TRUE(ran.empty());
  EXPECT_TRUE(lease.acquire(b, at(105), note("b")));
  EXPECT_EQ(ran, std::vector<std::string>{"a"});
  lease.release(b);
  EXPECT_EQ(ran, (std::vector<std::string>{"a", "b"}));
}

TEST_F(PreviewLease, RenewalReplacesTheCleanupWithoutRunningIt) {
  ASSERT_TRUE(lease.acquire(a, at(100), note("first")));
  ASSERT_TRUE(lease.acquire(a, at(104), note("second")));
  EXPECT_FALSE(lease.acquire(b, at(108.9), note("b")));
  EXPECT_TRUE(lease.acquire(a, at(110), note("third")));
  EXPECT_EQ(ran, std::vector<std::string>{"second"});
}

TEST_F(PreviewLease, AStreamWaitsForALivePreviewAndThenEndsIt) {
  ASSERT_TRUE(lease.acquire(a, at(100), note("a")));
  EXPECT_FALSE(lease.acquireExclusive(b, at(103)));
  EXPECT_TRUE(lease.acquireExclusive(b, at(105)));
  EXPECT_EQ(ran, std::vector<std::string>{"a"});

  EXPECT_FALSE(lease.acquire(a, at(106), note("a")));
  EXPECT_FALSE(lease.acquireExclusive(b, at(106)));
  lease.releaseExclusive(a);
  lease.release(b);
  EXPECT_FALSE(lease.acquire(a, at(107), note("a")));
  lease.releaseExclusive(b);
  EXPECT_TRUE(lease.acquire(a, at(107), note("a")));
}

TEST_F(PreviewLease, ACleanupMayCallBackIntoTheLease) {
  ASSERT_TRUE(lease.acquire(a, at(100), [this] { lease.release(a); }));
  lease.release(a);
  EXPECT_TRUE(lease.acquire(b, at(100), note("b")));
}

TEST_F(PreviewLease, RefusesATimeThatIsNoNumberAndKeepsAtLeastASecond) {
  for (double now : {std::numeric_limits<double>::infinity(), std::nan("")}) {
    EXPECT_FALSE(lease.acquire(a, at(now), note("a")));
    EXPECT_FALSE(lease.acquireExclusive(a, at(now)));
  }
  EXPECT_TRUE(lease.acquireExclusive(a, at(0)));
  EXPECT_EQ(HelperVideoPreviewLease(0.2s).lifetime(), 1s);
  EXPECT_EQ(HelperVideoPreviewLease(Seconds(std::nan(""))).lifetime(), 1s);
}

}  // namespace
}  // namespace zavo
