#include "platform/linux/keychain_turns.h"

#include <gtest/gtest.h>

#include <future>

namespace zavo {
namespace {

TEST(KeychainTurns, AReadGivesUpWhileAnotherWaitsOnTheUserAndAChangeWaitsItsTurn) {
  KeychainTurns turns;
  ASSERT_TRUE(turns.enter(false));
  // Waiting for its turn, until the one that has it starts to wait for the user.
  auto read = std::async(std::launch::async, [&] { return turns.enter(true); });
  turns.prompting(true);
  EXPECT_FALSE(read.get());
  EXPECT_FALSE(turns.enter(true));

  auto change = std::async(std::launch::async, [&] {
    const bool entered = turns.enter(false);
    turns.leave();
    return entered;
  });
  turns.prompting(false);
  turns.leave();
  EXPECT_TRUE(change.get());
  EXPECT_TRUE(turns.enter(true)) << "the next read has its turn";
}

}  // namespace
}  // namespace zavo
