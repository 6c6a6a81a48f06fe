#include "app/windows/main_queue_notifier.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QThread>
#include <QTimer>
#include <thread>

#include "platform/linux/epoll_main_queue.h"
#include "support/qt_application.h"

namespace zavo {
namespace {

QApplication& application() { return testApplication(); }

TEST(MainQueueNotifier, RunsPostedWorkTimersAndWatchesOnQtsThreadWhileItsLoopRuns) {
  QApplication& app = application();
  EpollMainQueue queue;
  const MainQueueNotifier notifier(queue.descriptor(), [&] { queue.run(); });

  int ends[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
  const FileDescriptor near(ends[0]), far(ends[1]);

  std::string trace;
  bool elsewhere = false;
  const auto note = [&](char mark) {
    elsewhere |= QThread::currentThread() != app.thread();
    trace += mark;
    // Each step starts the next, so the order shows that each kind of work woke the loop itself.
    if (trace == "pt") {
      EXPECT_EQ(write(far.get(), "x", 1), 1);
    }
    if (trace == "ptw") app.quit();
  };

  MainQueue::Subscription timer, watch;
  watch = queue.watch(near.get(), MainQueue::Readiness::readable, [&] {
    char byte;
    ASSERT_EQ(read(near.get(), &byte, 1), 1);
    note('w');
  });
  // Posted from another thread once Qt's loop is already waiting.
  QTimer::singleShot(0, [&] {
    std::thread([&] {
      queue.post([&] {
        note('p');
        timer = queue.after(20ms, [&] { note('t'); });
      });
    }).join();
  });
  QTimer::singleShot(30'000, [&] { app.exit(1); });

  EXPECT_EQ(app.exec(), 0);
  EXPECT_EQ(trace, "ptw");
  EXPECT_FALSE(elsewhere);
}

TEST(MainQueueNotifier, StopsDrivingTheQueueWhenItGoes) {
  QApplication& app = application();
  EpollMainQueue queue;
  bool ran = false;
  {
    const MainQueueNotifier notifier(queue.descriptor(), [&] { queue.run(); });
  }
  queue.post([&] { ran = true; });
  QTimer::singleShot(100, [&] { app.quit(); });
  app.exec();
  EXPECT_FALSE(ran);
}

}  // namespace
}  // namespace zavo
