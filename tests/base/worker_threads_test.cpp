#include "base/worker_threads.h"

#include <gtest/gtest.h>

#include <future>

namespace zavo {
namespace {

TEST(WorkerThreads, OneThatBlocksLeavesTheOtherToWorkAndWaitingWorkIsBounded) {
  std::promise<void> release;
  const std::shared_future<void> released = release.get_future().share();
  WorkerThreads workers(2, 1);
  const auto blockOne = [&] {
    std::promise<void> started;
    auto running = started.get_future();
    ASSERT_TRUE(workers.post([&started, released] {
      started.set_value();
      released.wait();
    }));
    running.wait();
  };

  blockOne();
  std::promise<int> done;
  ASSERT_TRUE(workers.post([&] { done.set_value(7); }));
  EXPECT_EQ(done.get_future().get(), 7) << "the other thread works on";

  blockOne();
  EXPECT_TRUE(workers.post([] {}));
  EXPECT_FALSE(workers.post([] {})) << "one may wait, and no more";
  release.set_value();
}

}  // namespace
}  // namespace zavo
