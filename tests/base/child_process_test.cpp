#include "base/child_process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sstream>
#include <string>
#include <thread>

#include "support/system.h"

namespace zavo {
namespace {

ChildProcess::Launch shellScript(std::string script) {
  return {.program = "/bin/sh", .arguments = {"-c", std::move(script)}};
}

// Nothing of a child is left: no zombie to reap and no descriptor of ours.
class ChildProcessTest : public testing::Test {
 protected:
  void TearDown() override {
    EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1) << "a child is left";
    EXPECT_EQ(openDescriptorCount(), descriptors_);
  }

 private:
  std::size_t descriptors_ = openDescriptorCount();
};

TEST_F(ChildProcessTest, HandsBackOutputAndStatus) {
  const ChildRun run = runChild(shellScript("printf 'out'; echo errors >&2; exit 3"), {1s, 100});
  EXPECT_EQ(asText(run.output), "out");
  EXPECT_EQ(run.exit, (ChildExit{.status = 3, .signal = std::nullopt}));
  EXPECT_FALSE(run.succeeded());
  EXPECT_TRUE(runChild(shellScript("true"), {1s, 100}).succeeded());
}

TEST_F(ChildProcessTest, GivesTheChildNothingButItsPipesAndTheNullDevice) {
  // Without close-on-exec, so that only the runner can keep it from the child.
  const FileDescriptor leaky(open("/dev/null", O_RDONLY));
  ASSERT_TRUE(leaky);
  // An ignored signal stays ignored across exec; the child must get SIGPIPE back.
  const auto previous = signal(SIGPIPE, SIG_IGN);
  // One program lists the shell's descriptors while the shell waits for it with none of its own
  // open. A pipeline for each would list the shell's own pipe whenever the shell is slow to close
  // it, as on a busy machine.
  const ChildRun run = runChild(
      shellScript(
          "ls -l /proc/$$/fd; "
          "ignored=$(grep SigIgn /proc/$$/status | cut -f2); echo $((0x$ignored & 0x1000))"),
      {1s, 1'000});
  signal(SIGPIPE, previous);
  std::string opened;
  std::istringstream lines{std::string(asText(run.output))};
  for (std::string line; std::getline(lines, line);) {
    if (const auto arrow = line.find(" -> "); arrow != std::string::npos)
      opened += line.substr(arrow + 4, line.find(':', arrow) - arrow - 4) + "\n";
    else if (!line.starts_with("total"))
      opened += line + "\n";
  }
  EXPECT_EQ(opened, "pipe\npipe\n/dev/null\n0\n");
}

TEST_F(ChildProcessTest, RefusesWhatCannotBeStarted) {
  for (const char* program : {"/nonexistent/program", "/etc/passwd", "relative"}) {
    try {
      runChild({.program = program}, {1s, 100});
      ADD_FAILURE() << program;
    } catch (const Error<ChildProcessError>& error) {
      EXPECT_EQ(error.code(), ChildProcessError::launchFailed);
    }
  }
}

TEST_F(ChildProcessTest, StopsAChildThatOverrunsItsTime) {
  const ChildRun polite = runChild(shellScript("exec sleep 30"), {0.1s, 100});
  EXPECT_TRUE(polite.timedOut);
  EXPECT_EQ(polite.exit->signal, SIGTERM);

  const ChildRun stubborn = runChild(shellScript("trap '' TERM; exec sleep 30"), {0.1s, 100});
  EXPECT_TRUE(stubborn.timedOut);
  EXPECT_EQ(stubborn.exit->signal, SIGKILL);
}

TEST_F(ChildProcessTest, EndsTheChildAndGivesUpWhenItsOwnerNoLongerWantsIt) {
  std::stop_source owner;
  pid_t child = 0;
  std::jthread stopper([&] {
    std::this_thread::sleep_for(0.2s);
    owner.request_stop();
  });
  EXPECT_THROW(runChild(shellScript("trap '' TERM; exec sleep 30"), {30s, 100}, owner.get_token(),
                        [&](pid_t pid) { child = pid; }),
               Cancelled);
  ASSERT_GT(child, 0);
  EXPECT_EQ(kill(child, 0), -1) << "the child still runs";
}

TEST_F(ChildProcessTest, StopsAChildThatWritesTooMuch) {
  const ChildRun run = runChild({.program = "/usr/bin/yes"}, {5s, 10'000});
  EXPECT_TRUE(run.overflowed);
  EXPECT_FALSE(run.timedOut);
  EXPECT_EQ(run.output.size(), 10'000U);
}

TEST_F(ChildProcessTest, PassesTheEnvironmentWithItsChanges) {
  const ChildRun run = runChild({.program = "/bin/sh",
                                 .arguments = {"-c", "echo \"$ZAVO_ADDED $HOME\""},
                                 .environment = {{"ZAVO_ADDED", "1"}, {"HOME", "/elsewhere"}}},
                                {1s, 100});
  EXPECT_EQ(asText(run.output), "1 /elsewhere\n");
}

TEST_F(ChildProcessTest, TalksOverBothPipes) {
  ChildProcess child = ChildProcess::start(shellScript("read line; echo \"got $line\""));
  ASSERT_TRUE(child.write(asBytes("hello\n")));
  Bytes reply;
  while (child.read(reply, 100, currentUptime() + 5s) == ChildProcess::ReadResult::data) {
  }
  EXPECT_EQ(asText(reply), "got hello\n");
  EXPECT_EQ(child.waitUntil(currentUptime() + 5s)->status, 0);
}

TEST_F(ChildProcessTest, WritingToAChildThatHasGoneIsOnlyAFailure) {
  // SIGPIPE keeps its default here: were it raised, the test would die.
  ASSERT_EQ(signal(SIGPIPE, SIG_DFL), SIG_DFL);
  ChildProcess child = ChildProcess::start(shellScript("exec 0<&-; exec sleep 30"));
  Bytes nothing;
  EXPECT_EQ(child.read(nothing, 1, currentUptime() + 0.2s), ChildProcess::ReadResult::timedOut);
  EXPECT_FALSE(child.write(asBytes(std::string(100'000, 'x'))));
  sigset_t pending;
  sigpending(&pending);
  EXPECT_FALSE(sigismember(&pending, SIGPIPE));
  EXPECT_EQ(child.stop(0.05s, 0.05s).signal, SIGTERM);
}

TEST_F(ChildProcessTest, StopEndsAChildHoweverItBehaves) {
  const std::vector<std::pair<std::string, ChildExit>> cases{
      {"read line; exit 7", {.status = 7, .signal = std::nullopt}},
      {"exec sleep 30", {.status = std::nullopt, .signal = SIGTERM}},
      {"trap '' TERM; exec sleep 30", {.status = std::nullopt, .signal = SIGKILL}},
  };
  for (const auto& [script, exit] : cases)
    EXPECT_EQ(ChildProcess::start(shellScript(script)).stop(0.1s, 0.05s), exit) << script;
}

TEST_F(ChildProcessTest, KillsAndReapsAChildThatItDrops) {
  pid_t pid;
  {
    ChildProcess child = ChildProcess::start(shellScript("exec sleep 30"));
    pid = child.pid();
  }
  EXPECT_EQ(kill(pid, 0), -1);
}

}  // namespace
}  // namespace zavo
