#include "platform/linux/kernel_network_interfaces.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <netpacket/packet.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <system_error>

#include "base/file_descriptor.h"
#include "base/socket_address.h"
#include "interface_query/interface_facts.h"

namespace zavo {
namespace {

using Snapshot = HelperLANInterfaceSnapshot;

std::optional<HelperLANInterfaceKind> kindOf(const char* name, std::uint32_t index) {
  VantileInterfaceFacts facts;
  // An interface that has just gone has no kind; failing to ask says nothing about it.
  if (!vantile_interface_facts(name, index, &facts) && errno != ENODEV)
    throw std::system_error(errno, std::generic_category(), "interface facts");
  switch (facts.functionalType) {
    case VANTILE_INTERFACE_WIFI: return HelperLANInterfaceKind::wifi;
    case VANTILE_INTERFACE_WIRED: return HelperLANInterfaceKind::ethernet;
    default: return std::nullopt;
  }
}

Snapshot::Hardware hardwareOf(const ifaddrs& entry) {
  const auto& link = reinterpret_cast<const sockaddr_ll&>(*entry.ifa_addr);
  const auto index = static_cast<std::uint32_t>(link.sll_ifindex);
  return {.name = entry.ifa_name,
          .index = index,
          .kind = kindOf(entry.ifa_name, index),
          .hasHardwareAddress = link.sll_halen > 0,
          .displayName = entry.ifa_name};
}

}  // namespace

Snapshot KernelNetworkInterfaces::snapshot() const {
  ifaddrs* first = nullptr;
  checkSystemCall("getifaddrs", getifaddrs(&first));
  const std::unique_ptr<ifaddrs, void (*)(ifaddrs*)> list(first, freeifaddrs);

  Snapshot snapshot;
  for (const ifaddrs* entry = first; entry; entry = entry->ifa_next) {
    if (!entry->ifa_name || !entry->ifa_addr) continue;
    if (entry->ifa_addr->sa_family == AF_PACKET) {
      snapshot.hardware.push_back(hardwareOf(*entry));
    } else if (const auto address = SocketAddress::fromNative(*entry->ifa_addr)) {
      // A further IPv4 address may be listed under a label such as "eth0:1".
      const std::string_view label = entry->ifa_name;
      snapshot.addresses.push_back({.interfaceName = std::string(label.substr(0, label.find(':'))),
                                    .flags = entry->ifa_flags,
                                    .host = address->address.text(),
                                    .scopeID = address->scopeID});
    }
  }
  for (Snapshot::Address& address : snapshot.addresses) {
    const auto owner =
        std::ranges::find(snapshot.hardware, address.interfaceName, &Snapshot::Hardware::name);
    if (owner != snapshot.hardware.end()) address.interfaceIndex = owner->index;
  }
  return snapshot;
}

std::uint32_t KernelNetworkInterfaces::loopbackIndex() const { return if_nametoindex("lo"); }

void KernelNetworkInterfaces::bindToInterface(int socket, std::uint32_t index) const {
  checkSystemCall("SO_BINDTOIFINDEX",
                  setsockopt(socket, SOL_SOCKET, SO_BINDTOIFINDEX, &index, sizeof index));
}

std::uint32_t KernelNetworkInterfaces::boundInterface(int socket) const {
  std::uint32_t index = 0;
  socklen_t length = sizeof index;
  checkSystemCall("SO_BINDTOIFINDEX",
                  getsockopt(socket, SOL_SOCKET, SO_BINDTOIFINDEX, &index, &length));
  return index;
}

}  // namespace zavo
