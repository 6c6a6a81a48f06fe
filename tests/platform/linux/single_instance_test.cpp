#include "platform/linux/single_instance.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "base/error.h"
#include "platform/linux/epoll_main_queue.h"
#include "support/errors.h"

extern char** environ;

namespace zavo {
namespace {

// A copy of the peer program, with its output on a pipe.
class Peer {
 public:
  explicit Peer(const std::string& name, bool takingOver = false) {
    int ends[2];
    EXPECT_EQ(pipe2(ends, O_CLOEXEC), 0);
    output_ = FileDescriptor(ends[0]);
    const FileDescriptor writeEnd(ends[1]);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, writeEnd.get(), STDOUT_FILENO);
    const std::string program =
        (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "single_instance_peer");
    char takeOver[] = "take-over";
    char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>(name.c_str()),
                    takingOver ? takeOver : nullptr, nullptr};
    EXPECT_EQ(posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv, environ), 0);
    posix_spawn_file_actions_destroy(&actions);
  }
  ~Peer() {
    if (pid_ > 0) kill(pid_, SIGKILL);
    wait();
  }

  // The next line it prints, without its line break.
  std::string line() {
    std::string text;
    for (char byte; read(output_.get(), &byte, 1) == 1 && byte != '\n';) text += byte;
    return text;
  }

  // Its exit status, or -1 if it died of a signal.
  int wait() {
    int status = 0;
    if (pid_ <= 0 || waitpid(std::exchange(pid_, 0), &status, 0) < 0) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  void signal(int number) { kill(pid_, number); }

 private:
  FileDescriptor output_;
  pid_t pid_ = 0;
};

std::string testName() {
  return SingleInstance::nameFor("single-instance-test-" + std::to_string(getpid()));
}

TEST(SingleInstance, ALaterStartShowsTheRunningCopyAndLeaves) {
  const std::string name = testName();
  Peer first(name);
  ASSERT_EQ(first.line(), "primary");

  Peer second(name);
  EXPECT_EQ(second.wait(), 0);
  EXPECT_EQ(first.line(), "reopened");

  // The same from inside this process, through the interface itself.
  EpollMainQueue queue;
  bool reopened = false;
  EXPECT_FALSE(SingleInstance::claim(queue, name, [&] { reopened = true; }));
  EXPECT_EQ(first.line(), "reopened");
  EXPECT_FALSE(reopened);
}

TEST(SingleInstance, ACopyThatTakesOverWaitsForTheLeavingOneAndStays) {
  const std::string name = testName();
  Peer leaving(name);
  ASSERT_EQ(leaving.line(), "primary");
  Peer successor(name, true);
  leaving.signal(SIGTERM);
  EXPECT_EQ(leaving.wait(), -1);
  EXPECT_EQ(successor.line(), "primary");
  // And it is the one copy now.
  EpollMainQueue queue;
  ASSERT_FALSE(SingleInstance::claim(queue, name, [] {}));
  EXPECT_EQ(successor.line(), "reopened");

  // Taking over from nobody is claiming.
  Peer alone(testName() + "-alone", true);
  EXPECT_EQ(alone.line(), "primary");
}

TEST(SingleInstance, ACopyThatWasKilledLeavesNothingThatBlocksTheNextStart) {
  const std::string name = testName();
  {
    Peer killed(name);
    ASSERT_EQ(killed.line(), "primary");
    killed.signal(SIGKILL);
    EXPECT_EQ(killed.wait(), -1);
  }
  Peer next(name);
  EXPECT_EQ(next.line(), "primary");
}

TEST(SingleInstance, RunsTheReopenCallbackOnTheQueue) {
  const std::string name = testName();
  EpollMainQueue queue;
  int reopened = 0;
  const auto instance = SingleInstance::claim(queue, name, [&] { ++reopened; });
  ASSERT_TRUE(instance);
  Peer later(name);
  // The later copy waits for the answer that only running the queue gives.
  while (reopened == 0) queue.run(30s);
  EXPECT_EQ(later.wait(), 0);
  EXPECT_EQ(reopened, 1);
}

TEST(SingleInstance, ACopyThatDoesNotAnswerIsReportedAndNotMistakenForAbsent) {
  const std::string name = testName();
  Peer stuck(name);
  ASSERT_EQ(stuck.line(), "primary");
  // Stopped, it keeps the name but cannot confirm.
  stuck.signal(SIGSTOP);
  EpollMainQueue queue;
  EXPECT_ERROR(SingleInstance::claim(queue, name, [] {}), SingleInstanceError::noAnswer);
  stuck.signal(SIGCONT);
}

}  // namespace
}  // namespace zavo
