#include "platform/linux/kernel_network_interfaces.h"

#include <gtest/gtest.h>

#include "core/pairing/lan_interface_policy.h"
#include "interface_query/interface_facts.h"
#include "service/transport/lan_interface_catalog.h"
#include "support/system.h"
#include "support/test_lan.h"

namespace zavo {
namespace {

using HelperLANInterfacePolicy::supports;

struct Interfaces : testing::Test {
  TestLAN lan;
  const std::uint32_t index = hardwareNamed("lan0").index;
};

TEST_F(Interfaces, OnlyAWireHasAKindWhateverTheNames) {
  shell("ip link add eth1 type bridge && ip link add eth2 master eth1 type veth peer name eth3");
  EXPECT_EQ(hardwareNamed("lan0").kind, HelperLANInterfaceKind::ethernet);
  EXPECT_EQ(hardwareNamed("eth3").kind, HelperLANInterfaceKind::ethernet);
  for (const char* name : {"lo", "eth1", "eth2"})
    EXPECT_EQ(hardwareNamed(name).kind, std::nullopt) << name;
  shell("ip link delete eth1 && ip link delete eth2");
}

TEST_F(Interfaces, AreListedWithEveryAddressAlsoALabelledOne) {
  shell(
      "ip address add 10.1.2.3/8 label lan0:1 dev lan0 && ip address add fd00::5/64 nodad dev "
      "lan0");
  const KernelNetworkInterfaces system;
  std::string listed;
  for (const auto& address : HelperLANInterfaceCatalog(system).currentAddresses()) {
    EXPECT_EQ(address.id(), "lan0:" + std::to_string(index) + ":ethernet:" + address.host);
    listed += address.host + " ";
  }
  EXPECT_EQ(listed, "10.1.2.3 192.168.77.1 fd00::5 fe80::1 ");
}

TEST_F(Interfaces, PassThePolicyOnlyWhileTheyRunAndAreWhatTheyAreSaidToBe) {
  EXPECT_TRUE(supports("lan0", "ethernet", index));
  EXPECT_FALSE(supports("lan0", "wifi", index) || supports("lan0", "other", index));
  for (std::int64_t wrong :
       {std::int64_t{0}, std::int64_t{1}, std::int64_t{-1}, index + (std::int64_t{1} << 32)})
    EXPECT_FALSE(supports("lan0", "ethernet", wrong)) << wrong;

  lan.onPhone([] { shell("ip link set phone0 down"); });
  EXPECT_TRUE(eventually([&] { return !supports("lan0", "ethernet", index); }));
}

TEST_F(Interfaces, GiveNoFactsForABadQuestion) {
  EXPECT_EQ(vantile_interface_facts("lan0", index, nullptr), 0);
  for (const char* name : {"lo", "", "sixteen-bytes_12", static_cast<const char*>(nullptr)}) {
    VantileInterfaceFacts facts{1, 1, 1};
    EXPECT_EQ(vantile_interface_facts(name, index, &facts), 0);
    EXPECT_EQ(facts.interfaceIndex | facts.flags | facts.functionalType, 0u);
  }
}

}  // namespace
}  // namespace zavo
