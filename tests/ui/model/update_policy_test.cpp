#include "ui/model/update_policy.h"

#include <gtest/gtest.h>

namespace zavo {
namespace {

using namespace HelperUpdatePolicy;

TEST(UpdatePolicy, TakesOnlyTheBuiltInValuesOutsideAPreview) {
  const BuiltIn builtIn{"com.brenquist.ZavoMacHelper", "https://updates.example/feed",
                        "q3ZbL1dG7Xv5yJ8b0m1cR9sT2uV4wX6yZ8aB0cD2eF4="};
  const Declared same{std::string(builtIn.bundleIdentifier), std::string(builtIn.feedURL),
                      std::string(builtIn.publicKey)};
  EXPECT_TRUE(isAvailable(same, builtIn, false));
  EXPECT_FALSE(isAvailable(same, builtIn, true));
  EXPECT_FALSE(isAvailable({same.bundleIdentifier, same.feedURL, std::nullopt}, builtIn, false));
  EXPECT_FALSE(
      isAvailable({same.bundleIdentifier, *same.feedURL + "/", same.publicKey}, builtIn, false));
  // A build without a feed has nothing to update from, whatever it declares.
  EXPECT_FALSE(isAvailable({same.bundleIdentifier, std::string(), std::string()},
                           {builtIn.bundleIdentifier, "", ""}, false));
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
