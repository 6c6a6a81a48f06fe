#include "platform/linux/epoll_main_queue.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

namespace zavo {
namespace {

using enum MainQueue::Readiness;

bool wantsToRun(const EpollMainQueue& queue, std::chrono::milliseconds patience = 0ms) {
  pollfd request{.fd = queue.descriptor(), .events = POLLIN};
  return poll(&request, 1, static_cast<int>(patience.count())) == 1;
}

struct MainQueueTest : testing::Test {
  MainQueue::Work note(char mark) {
    return [this, mark] { trace += mark; };
  }
  std::string runAfter(Seconds time = 0s) {
    now += time;
    queue.run();
    return std::exchange(trace, {});
  }

  std::string trace;
  Uptime now;
  EpollMainQueue queue{[this] { return now; }};
};

TEST_F(MainQueueTest, RunsPostedWorkInOrderAndWhatThatPostsInALaterTurn) {
  std::thread([&] {
    queue.post([&] { queue.post(note('c')); });
    queue.post(note('a'));
    queue.post(note('b'));
  }).join();
  EXPECT_EQ(runAfter(), "ab");
  EXPECT_TRUE(wantsToRun(queue));
  EXPECT_EQ(runAfter(), "c");
  EXPECT_FALSE(wantsToRun(queue));
}

// What a socket's work posts runs in the same turn, without the doorbell; what is left for a later
// turn still rings it.
TEST_F(MainQueueTest, RunsWhatASocketsWorkPostsInTheSameTurnAndRingsForWhatItLeaves) {
  int ends[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
  const FileDescriptor near(ends[0]), far(ends[1]);
  auto reader = queue.watch(near.get(), readable, [&] {
    char byte;
    ASSERT_EQ(read(near.get(), &byte, 1), 1);
    queue.post([&] {
      trace += 'p';
      queue.post(note('l'));
    });
  });
  ASSERT_EQ(write(far.get(), "x", 1), 1);
  EXPECT_EQ(runAfter(), "p");
  EXPECT_TRUE(wantsToRun(queue)) << "what the posted work posted waits for a later turn";
  EXPECT_EQ(runAfter(), "l");
  EXPECT_FALSE(wantsToRun(queue));

  // Another thread's post, during a socket's work, rings as ever.
  reader.reset();
  reader = queue.watch(near.get(), readable, [&] {
    char byte;
    ASSERT_EQ(read(near.get(), &byte, 1), 1);
    std::thread([&] { queue.post(note('t')); }).join();
  });
  ASSERT_EQ(write(far.get(), "x", 1), 1);
  EXPECT_EQ(runAfter(), "t");
  EXPECT_FALSE(wantsToRun(queue));
  queue.post(note('o'));
  EXPECT_TRUE(wantsToRun(queue)) << "outside a turn, a post rings";
  EXPECT_EQ(runAfter(), "o");
  EXPECT_FALSE(wantsToRun(queue));
}

TEST_F(MainQueueTest, RunsTimersByDeadlineAndMakesUpNoMissedBeat) {
  const auto late = queue.after(300s, note('l'));
  const auto beat = queue.every(200s, note('b'));
  const auto early = queue.after(100s, note('e'));
  EXPECT_EQ(runAfter(99s), "");
  EXPECT_EQ(runAfter(901s), "ebl");
  EXPECT_EQ(runAfter(199s), "");
  EXPECT_EQ(runAfter(1s), "b");
}

TEST_F(MainQueueTest, RunsNothingThatWasDroppedEvenIfItWasAlreadyDue) {
  MainQueue::Subscription first, second;
  first = queue.every(1s, [&] {
    first.reset();
    second.reset();
    trace += 'f';
  });
  second = queue.after(2s, note('s'));
  EXPECT_EQ(runAfter(5s), "f");
  EXPECT_EQ(runAfter(5s), "");
}

TEST_F(MainQueueTest, WatchesBothDirectionsOfADescriptorIndependently) {
  int ends[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
  const FileDescriptor near(ends[0]), far(ends[1]);
  auto reader = queue.watch(near.get(), readable, note('r'));
  auto writer = queue.watch(near.get(), writable, note('w'));
  EXPECT_EQ(runAfter(), "w");
  ASSERT_EQ(write(far.get(), "x", 1), 1);
  EXPECT_EQ(runAfter(), "rw");
  writer.reset();
  EXPECT_EQ(runAfter(), "r");
  reader.reset();
  EXPECT_FALSE(wantsToRun(queue));
}

TEST(MainQueueOnTheRealClock, WakesAnOuterLoopForEachTimerAndThenRests) {
  EpollMainQueue queue;
  int fired = 0;
  const auto first = queue.after(1ms, [&] { ++fired; });
  const auto second = queue.after(10ms, [&] { ++fired; });
  while (fired < 2) {
    ASSERT_TRUE(wantsToRun(queue, 30s));
    queue.run();
  }
  // The alarm of a timer that ran before it rang may still ring once.
  if (wantsToRun(queue, 20ms)) queue.run();
  EXPECT_FALSE(wantsToRun(queue));
}

}  // namespace
}  // namespace zavo
