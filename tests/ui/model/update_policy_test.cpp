#include "ui/model/update_policy.h"

#include <gtest/gtest.h>

namespace zavo {
namespace {

using namespace HelperUpdatePolicy;

TEST(UpdatePolicy, TakesOnlyTheBuiltInValuesOutsideAPreview) {
  const BuiltIn builtIn{.bundleIdentifier = "com.brenquist.ZavoMacHelper",
                        .feedURL = "https://updates.example/feed.json",
                        .publicKey = "A6EHv/POEL4dcN0Y50vAmWfk1jCbpQ1fHdyGZBJVMbg="};
  const Declared declared{.bundleIdentifier = std::string(builtIn.bundleIdentifier),
                          .feedURL = std::string(builtIn.feedURL),
                          .publicKey = std::string(builtIn.publicKey)};
  EXPECT_TRUE(isAvailable(declared, builtIn, false));
  EXPECT_FALSE(isAvailable(declared, builtIn, true));

  auto without = declared;
  without.publicKey.reset();
  EXPECT_FALSE(isAvailable(without, builtIn, false));
  auto longer = declared;
  *longer.feedURL += "/";
  EXPECT_FALSE(isAvailable(longer, builtIn, false));
  auto other = declared;
  other.publicKey->front() = 'B';
  EXPECT_FALSE(isAvailable(other, builtIn, false));
}

TEST(UpdatePolicy, ClassifiesByDomainFirst) {
  EXPECT_EQ(classify(updaterErrorDomain, 1001), Outcome::noUpdate);
  EXPECT_EQ(classify(updaterErrorDomain, 1002), Outcome::invalidFeed);
  EXPECT_EQ(classify(updaterErrorDomain, 2002), Outcome::otherFailure);
  EXPECT_EQ(classify(updaterErrorDomain, 3002), Outcome::signatureFailure);
  EXPECT_EQ(classify(networkErrorDomain, 1001), Outcome::networkFailure);
  EXPECT_EQ(classify("other", 3001), Outcome::otherFailure);
}

TEST(InstallGate, HoldsTheLatestInstallUntilTheHelperIsIdle) {
  HelperUpdateInstallGate gate;
  int first = 0, second = 0;
  EXPECT_FALSE(gate.postpone({}, [&] { ++first; }));
  EXPECT_FALSE(gate.isPending());

  const Activity busy{.transferring = true};
  EXPECT_TRUE(gate.postpone(busy, [&] { ++first; }));
  EXPECT_TRUE(gate.postpone(busy, [&] {
    ++second;
    EXPECT_FALSE(gate.isPending());
    EXPECT_FALSE(gate.postpone({}, [] {}));
  }));
  gate.resumeIfIdle(busy);
  EXPECT_TRUE(gate.isPending());
  gate.resumeIfIdle({});
  gate.resumeIfIdle({});
  EXPECT_EQ(first, 0);
  EXPECT_EQ(second, 1);

  gate.postpone(busy, [&] { ++first; });
  gate.cancel();
  gate.resumeIfIdle({});
  EXPECT_EQ(first, 0);
  EXPECT_FALSE(gate.isPending());
}

}  // namespace
}  // namespace zavo
