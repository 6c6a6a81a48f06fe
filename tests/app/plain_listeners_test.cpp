#include "app/plain_listeners.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>

#include "platform/linux/epoll_main_queue.h"
#include "support/system.h"
#include "support/temporary_folder.h"

namespace zavo {
namespace {

// Two Tailscale addresses on this test's own loopback link, a stand-in tool that prints whichever
// the test wrote last, and real listeners on port 5910.
struct PlainListenersTest : testing::Test {
  static void SetUpTestSuite() {
    shell("ip address add 100.101.1.2/32 dev lo && ip address add 100.101.1.3/32 dev lo");
  }
  static void TearDownTestSuite() {
    shell("ip address del 100.101.1.2/32 dev lo && ip address del 100.101.1.3/32 dev lo");
  }

  PlainListenersTest() {
    std::ofstream(tool) << "#!/bin/sh\ncat '" << (folder / "address").string() << "'\n";
    std::filesystem::permissions(tool, std::filesystem::perms::owner_all);
  }

  // What the stand-in tool prints next; nothing makes it fail.
  void tailscaleSays(const std::string& address) {
    std::ofstream(folder / "address") << address << (address.empty() ? "" : "\n");
  }

  // One probe through the tool, applied as the shell applies it.
  void probe(bool hasIdentity = true) {
    std::optional<HelperNetworkProbe::Result> result;
    prober.run([&](HelperNetworkProbe::Result found) { result = std::move(found); });
    while (!result) queue.run(30s);
    listeners.apply(*result, hasIdentity);
  }

  // Whether a connection to the host on port 5910 is accepted; it stays open in `client`.
  bool accepts(const char* host) {
    client = FileDescriptor(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in address{.sin_family = AF_INET, .sin_port = htons(HelperPlainListeners::port)};
    inet_pton(AF_INET, host, &address.sin_addr);
    if (connect(client.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
      return false;
    queue.run(100ms);
    return true;
  }
  // Whether the listener closed the connection in `client`.
  bool closedByTheHelper() {
    pollfd ending{.fd = client.get(), .events = POLLIN};
    return eventually([&] {
      queue.run();
      char byte;
      return poll(&ending, 1, 0) == 1 && read(client.get(), &byte, 1) <= 0;
    });
  }

  TemporaryFolder folder;
  const std::filesystem::path tool = folder / "tailscale";
  EpollMainQueue queue;
  HelperNetworkProbe prober{queue, tool};
  std::vector<std::string> failures;
  int refreshes = 0;
  FileDescriptor client;
  HelperPlainListeners listeners{{
      .listen =
          [this](const std::string& host) {
            return std::make_unique<HelperTCPServer>(
                HelperPlainListeners::port, host, queue,
                HelperTCPServer::Callbacks{.onStateChange = [](auto) {},
                                           .onDisconnect = [](const auto&) {},
                                           .onMessage = [](auto, const auto&) {}});
          },
      .failed = [this](const std::string& host,
                       std::string text) { failures.push_back(host + " " + text); },
      .refreshStatus = [this] { ++refreshes; },
  }};
};

TEST_F(PlainListenersTest, FollowsTheTailscaleAddressAndClosesWhatTheOldOneAccepted) {
  listeners.startLoopback(true);
  EXPECT_TRUE(accepts("127.0.0.1"));

  tailscaleSays("100.101.1.2");
  probe();
  EXPECT_EQ(listeners.tailAddress(), "100.101.1.2");
  ASSERT_TRUE(accepts("100.101.1.2"));

  tailscaleSays("100.101.1.3");
  probe();
  EXPECT_TRUE(closedByTheHelper());
  EXPECT_FALSE(accepts("100.101.1.2"));
  EXPECT_TRUE(accepts("100.101.1.3"));

  tailscaleSays("");
  probe();
  EXPECT_EQ(listeners.tailAddress(), std::nullopt);
  EXPECT_TRUE(closedByTheHelper());
  EXPECT_FALSE(accepts("100.101.1.3"));
  EXPECT_TRUE(accepts("127.0.0.1"));
  EXPECT_EQ(listeners.servers().size(), 1u);
  EXPECT_EQ(refreshes, 3);
  EXPECT_TRUE(failures.empty());
}

TEST_F(PlainListenersTest, RetriesAnAddressItCouldNotListenOnAtEveryProbe) {
  tailscaleSays("100.101.1.9");
  probe();
  EXPECT_EQ(failures,
            std::vector<std::string>{"100.101.1.9 请检查 Tailscale，Vantile助手会自动重试"});
  EXPECT_EQ(listeners.tailAddress(), "100.101.1.9");
  EXPECT_TRUE(listeners.servers().empty());

  shell("ip address add 100.101.1.9/32 dev lo");
  probe();
  EXPECT_TRUE(accepts("100.101.1.9"));
  EXPECT_EQ(failures.size(), 1u);
  shell("ip address del 100.101.1.9/32 dev lo");
}

TEST_F(PlainListenersTest, ChangesNothingWithoutTheHelpersIdentity) {
  listeners.startLoopback(false);
  EXPECT_EQ(failures, std::vector<std::string>{"127.0.0.1 请退出 Vantile助手后重试"});
  EXPECT_FALSE(accepts("127.0.0.1"));

  tailscaleSays("100.101.1.2");
  probe(false);
  EXPECT_EQ(listeners.tailAddress(), std::nullopt);
  EXPECT_TRUE(listeners.servers().empty());
  EXPECT_EQ(refreshes, 0);
}

}  // namespace
}  // namespace zavo
