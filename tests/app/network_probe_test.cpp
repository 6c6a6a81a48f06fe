#include "app/network_probe.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>

#include <algorithm>
#include <cerrno>
#include <fstream>

#include "platform/linux/epoll_main_queue.h"
#include "support/temporary_folder.h"

namespace zavo {
namespace {

// Stand-ins for the Tailscale tool: shell scripts in a folder of their own.
struct NetworkProbeTest : testing::Test {
  std::filesystem::path tool(const std::string& body) {
    const std::filesystem::path script = folder / ("tool-" + std::to_string(++tools));
    std::ofstream(script) << "#!/bin/sh\n" << body << "\n";
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    return script;
  }

  // Runs one probe with the tool and returns what it found.
  std::optional<std::string> probe(const std::filesystem::path& stand_in,
                                   HelperNetworkProbe::Limits limits = {}) {
    HelperNetworkProbe prober(queue, stand_in, limits);
    std::optional<HelperNetworkProbe::Result> result;
    prober.run([&](HelperNetworkProbe::Result found) { result = std::move(found); });
    while (!result) queue.run(30s);
    EXPECT_FALSE(result->probeID.empty());
    return result->address;
  }

  TemporaryFolder folder;
  int tools = 0;
  EpollMainQueue queue;
};

TEST_F(NetworkProbeTest, AsksTheToolForItsIPv4AddressInItsOwnMode) {
  setenv("TAILSCALE_BE_CLI", "0", 1);
  EXPECT_EQ(probe(tool(R"([ "$*" = "ip -4" ] && [ "$TAILSCALE_BE_CLI" = 1 ] && echo 100.101.1.2)")),
            "100.101.1.2");
  unsetenv("TAILSCALE_BE_CLI");
}

TEST_F(NetworkProbeTest, FindsNothingUnlessTheToolSucceedsWithOneTailscaleAddress) {
  for (std::string_view body : {"echo 100.101.1.2; exit 1", "echo 192.168.1.2",
                                "echo 'The Tailscale GUI failed to start: no display'",
                                "echo 100.101.1.2; echo 100.101.1.3", "kill -9 $$"})
    EXPECT_EQ(probe(tool(std::string(body))), std::nullopt) << body;
  EXPECT_EQ(probe(folder / "missing"), std::nullopt);
}

TEST_F(NetworkProbeTest, LogsTheSystemsReasonWhenTheToolCannotStart) {
  const std::filesystem::path notExecutable = folder / "not-executable";
  std::ofstream(notExecutable) << "#!/bin/sh\n";
  for (const auto& [tool, reason] :
       {std::pair{folder / "missing", ENOENT}, std::pair{notExecutable, EACCES}}) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(probe(tool), std::nullopt);
    const std::string written = testing::internal::GetCapturedStderr();
    EXPECT_NE(written.find(" domain=POSIX code=" + std::to_string(reason) + "\n"),
              std::string::npos)
        << written;
  }
}

TEST_F(NetworkProbeTest, EndsAToolThatIgnoresTheRequestToTerminate) {
  const std::filesystem::path pidFile = folder / "pid";
  const auto stubborn = tool("trap '' TERM; echo $$ > '" + pidFile.string() +
                             "'; echo 100.101.1.2; while :; do sleep 0.05; done");
  EXPECT_EQ(probe(stubborn, {.timeLimit = 0.3s, .terminateGrace = 0.2s}), std::nullopt);
  int pid = 0;
  std::ifstream(pidFile) >> pid;
  ASSERT_GT(pid, 0);
  // Reaped, so not even a zombie is left.
  EXPECT_NE(kill(pid, 0), 0);
}

TEST_F(NetworkProbeTest, DropsTheResultOfAProbeThatOutlivesItsOwner) {
  const std::filesystem::path pidFile = folder / "pid";
  {
    HelperNetworkProbe prober(queue, tool("echo $$ > '" + pidFile.string() + "'; exec sleep 30"));
    prober.run([](HelperNetworkProbe::Result) { ADD_FAILURE() << "a result arrived"; });
    while (!std::filesystem::exists(pidFile) || std::filesystem::file_size(pidFile) == 0)
      queue.run(10ms);
  }
  queue.run();
  int pid = 0;
  std::ifstream(pidFile) >> pid;
  EXPECT_NE(kill(pid, 0), 0);
}

TEST_F(NetworkProbeTest, StartsNoMoreProbesThanItsBoundWhileOthersRun) {
  const std::filesystem::path starts = folder / "starts";
  const auto slow = tool("echo started >> '" + starts.string() + "'; exec sleep 30");
  HelperNetworkProbe prober(queue, slow, {.timeLimit = 30s, .concurrentProbes = 2});
  for (int probe = 0; probe < 3; ++probe) prober.run([](HelperNetworkProbe::Result) {});
  const auto lines = [&] {
    std::ifstream file(starts);
    return std::count(std::istreambuf_iterator<char>(file), {}, '\n');
  };
  while (lines() < 2) queue.run(10ms);
  queue.run(200ms);
  EXPECT_EQ(lines(), 2);
}

}  // namespace
}  // namespace zavo
