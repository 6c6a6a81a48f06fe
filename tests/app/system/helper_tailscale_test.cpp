// The built helper follows the address that the Tailscale tool reports. The test gives the helper
// a user and mount namespace of its own, in which a stand-in answers at the tool's path, and
// reaches the listener from a phone in a network namespace of the test's own, across a wire to this
// one.
#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>

#include "app/system/running_helper.h"
#include "support/system.h"
#include "support/test_lan.h"

namespace zavo {
namespace {

constexpr const char* tailscaleAddress = "100.64.77.1";

// A tool that says `address` and notes how it was asked, laid over /usr/bin for the helper alone.
std::string standInTailscale(const std::string& address) {
  const std::string upper = "\"$HELPER_HOME/usr-bin\"";
  const std::string work = "\"$HELPER_HOME/usr-bin-work\"";
  return "mkdir " + upper + " " + work + " && printf '#!/bin/sh\\necho \"$* $TAILSCALE_BE_CLI\" " +
         ">> %s/tailscale-calls\\necho " + address + "\\n' \"$HELPER_HOME\" > " + upper +
         "/tailscale && chmod 755 " + upper +
         "/tailscale && mount -t overlay overlay -o lowerdir=/usr/bin,upperdir=" + upper +
         ",workdir=" + work + " /usr/bin";
}

TEST(HelperTailscale, APhoneReachesThePlainListenerOnTheAddressThatTheToolReports) {
  TestLAN lan;
  shell(std::string("ip address add ") + tailscaleAddress + "/24 dev lan0");
  lan.onPhone([] { shell("ip address add 100.64.77.2/24 dev phone0"); });
  RunningHelper running({.privateMounts = standInTailscale(tailscaleAddress)});
  ASSERT_FALSE(::testing::Test::HasFailure());

  RawPeer phone;
  bool connected = false;
  lan.onPhone(
      [&] { connected = eventually([&] { return phone.connect(plainPort, tailscaleAddress); }); });
  ASSERT_TRUE(connected);
  Device device;
  pairByCode(phone, device);
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  EXPECT_TRUE(answersHealth(phone, device));
  EXPECT_TRUE(comesToShow("最近认证请求：Tailscale · "));
  EXPECT_TRUE(comesToShow(std::string("Tailscale 监听：已就绪 · ") + tailscaleAddress));

  // The tool was asked for the IPv4 address, as a command-line tool; it was only a stand-in for
  // the helper, and the desktop has no such tool.
  std::ifstream calls(running.home() / "tailscale-calls");
  std::string first;
  ASSERT_TRUE(std::getline(calls, first));
  EXPECT_EQ(first, "ip -4 1");
  EXPECT_FALSE(std::filesystem::exists("/usr/bin/tailscale"));

  // The loopback listener serves as well.
  RawPeer local;
  EXPECT_TRUE(local.connect(plainPort));
}

TEST(HelperTailscale, SaysWhyItCouldNotStartATailscaleToolThatIsNotInstalled) {
  ASSERT_FALSE(std::filesystem::exists("/usr/bin/tailscale"));
  RunningHelper running;
  EXPECT_TRUE(eventually([&] {
    return running.log().find(" domain=POSIX code=" + std::to_string(ENOENT) + "\n") !=
           std::string::npos;
  })) << running.log();
}

}  // namespace
}  // namespace zavo
