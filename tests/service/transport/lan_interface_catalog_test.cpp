#include "service/transport/lan_interface_catalog.h"

#include <net/if.h>

#include "support/errors.h"

namespace zavo {
namespace {

using Catalog = HelperLANInterfaceCatalog;
using Snapshot = HelperLANInterfaceSnapshot;
using Texts = std::vector<std::string>;
using enum HelperLANInterfaceKind;

constexpr std::uint32_t up = IFF_UP | IFF_RUNNING;

Snapshot oneAddress(std::string host = "192.168.1.20", std::uint32_t scopeID = 0,
                    std::string name = "wlan0") {
  return {{{name, 4, wifi, true, "Wi-Fi"}}, {{name, 4, up, host, scopeID}}};
}

Texts idsIn(const Snapshot& snapshot) {
  Texts ids;
  for (const auto& address : Catalog::addresses(snapshot)) ids.push_back(address.id());
  return ids;
}

TEST(LANInterfaceCatalog, ListsEachAddressOnceCanonicalAndSorted) {
  const Snapshot snapshot{{{"wlan0", 4, wifi, true, "Wi-Fi"},
                           {"eth0", 5, ethernet, true, "eth0"},
                           {"wlan0", 4, wifi, true, "Wi-Fi"}},
                          {{"wlan0", 4, up, "fe80:4::1", 4},
                           {"wlan0", 4, up, "fe80::1", 0},
                           {"eth0", 5, up, "2001:DB8:0::1"},
                           {"eth0", 5, up, "169.254.10.20"},
                           {"eth1", 6, up, "10.0.0.1"}}};
  EXPECT_EQ(idsIn(snapshot), (Texts{"eth0:5:ethernet:169.254.10.20", "eth0:5:ethernet:2001:db8::1",
                                    "wlan0:4:wifi:fe80::1"}));
}

TEST(LANInterfaceCatalog, LeavesOutWhatADeviceCouldNotOrShouldNotReach) {
  for (const char* name :
       {"Bridge0", "vmnet3", "p2p-wlan0", "lo", "tunnel", "eth0.5", "sixteen-bytes_12", ""})
    EXPECT_EQ(idsIn(oneAddress("10.0.0.1", 0, name)), Texts{}) << name;
  for (const char* host : {"0.1.2.3", "127.0.0.2", "224.0.0.251", "240.0.0.1", "::1",
                           "::ffff:10.0.0.1", "fe80::1%4", "fe80:5::1"})
    EXPECT_EQ(idsIn(oneAddress(host)), Texts{}) << host;
  for (auto [host, scope] : {std::pair{"10.0.0.1", 4u}, {"2001:db8::1", 4u}, {"fe80::1", 5u}})
    EXPECT_EQ(idsIn(oneAddress(host, scope)), Texts{}) << host;

  for (auto change : std::initializer_list<void (*)(Snapshot&)>{
           [](Snapshot& s) {
             s.hardware.push_back({"wlan0", 4, wifi, true, "Other"});
           },
           [](Snapshot& s) { s.hardware[0].kind.reset(); },
           [](Snapshot& s) { s.hardware[0].hasHardwareAddress = false; },
           [](Snapshot& s) { s.hardware[0].index = 5; },
           [](Snapshot& s) { s.hardware[0].index = s.addresses[0].interfaceIndex = 0; },
           [](Snapshot& s) { s.addresses[0].flags = IFF_UP; },
           [](Snapshot& s) { s.addresses[0].flags |= IFF_POINTOPOINT; },
       }) {
    Snapshot snapshot = oneAddress();
    change(snapshot);
    EXPECT_EQ(idsIn(snapshot), Texts{});
  }
}

TEST(LANInterfaceCatalog, FollowsAChoiceThroughANewNameButNotANewIndex) {
  Snapshot snapshot = oneAddress();
  const auto chosen = Catalog::addresses(snapshot).at(0);
  snapshot.hardware[0].displayName = "Home";
  EXPECT_EQ(Catalog::validate(chosen, snapshot).displayName, "Home");
  snapshot.hardware[0].index = snapshot.addresses[0].interfaceIndex = 9;
  EXPECT_ERROR(Catalog::validate(chosen, snapshot), HelperLANInterfaceError::selectionUnavailable);
}

TEST(LANInterfaceCatalog, ScopesOnlyALinkLocalAddress) {
  for (auto [host, scope] : {std::pair{"fe80::1", 4u}, {"2001:db8::1", 0u}, {"10.0.0.1", 0u}}) {
    const auto address = Catalog::addresses(oneAddress(host)).at(0);
    EXPECT_EQ(Catalog::socketAddress(address, 5911),
              (SocketAddress{*IPAddress::parse(host), 5911, scope}));
    EXPECT_ERROR(Catalog::socketAddress(address, 0), HelperLANInterfaceError::invalidPort);
  }
}

}  // namespace
}  // namespace zavo
