#include "service/transport/lan_interface_catalog.h"

#include <fmt/core.h>
#include <net/if.h>
#include <strings.h>

#include <algorithm>
#include <system_error>

#include "base/file_descriptor.h"
#include "base/unicode.h"
#include "core/pairing/lan_endpoint.h"

namespace zavo {
namespace {

using enum HelperLANInterfaceError;
using Snapshot = HelperLANInterfaceSnapshot;

constexpr std::string_view virtualPrefixes[] = {
    "bridge", "utun", "tun",  "tap", "awdl", "llw", "p2p",   "vmnet", "vmenet",
    "feth",   "bond", "vlan", "gif", "stf",  "lo",  "ipsec", "ppp",   "pktap"};

constexpr std::uint32_t requiredFlags = IFF_UP | IFF_RUNNING;
constexpr std::uint32_t forbiddenFlags = IFF_LOOPBACK | IFF_POINTOPOINT;

bool isUsableName(const std::string& name) {
  return !name.empty() && name.size() < IF_NAMESIZE && isAlphanumericOr("-_", name) &&
         std::ranges::none_of(virtualPrefixes, [&](std::string_view prefix) {
           return strncasecmp(name.c_str(), prefix.data(), prefix.size()) == 0;
         });
}

// Null too when two records disagree about the name, as they can while interfaces come and go.
const Snapshot::Hardware* usableHardwareOf(const Snapshot::Address& entry,
                                           const Snapshot& snapshot) {
  const Snapshot::Hardware* found = nullptr;
  for (const Snapshot::Hardware& hardware : snapshot.hardware) {
    if (hardware.name != entry.interfaceName) continue;
    if (found && *found != hardware) return nullptr;
    found = &hardware;
  }
  const bool usable = found && found->kind && found->hasHardwareAddress &&
                      isUsableName(found->name) && found->index >= 1 && found->index <= INT32_MAX &&
                      found->index == entry.interfaceIndex &&
                      (entry.flags & (requiredFlags | forbiddenFlags)) == requiredFlags;
  return usable ? found : nullptr;
}

bool isEndpointHost(const IPAddress& address) {
  try {
    HelperLANEndpoint::validate(address.text(), /*allowLoopback=*/false);
    return true;
  } catch (const Error<HelperLANSetupError>&) {
    return false;
  }
}

std::optional<IPAddress> usableHostOf(const Snapshot::Address& entry) {
  const auto address = IPAddress::parse(entry.host);
  if (!address || !isEndpointHost(*address)) return std::nullopt;
  Bytes bytes = toBytes(address->bytes());

  if (!address->isIPv6LinkLocal()) {
    const bool reserved = !address->isIPv6() && (bytes[0] == 0 || bytes[0] >= 224);
    return reserved || entry.scopeID != 0 ? std::nullopt : address;
  }

  // A system may embed the scope in the second group. A device must not be told that part.
  const std::uint32_t embedded = readBigEndian<std::uint16_t>(ByteView(bytes).subspan(2));
  for (std::uint32_t scope : {entry.scopeID, embedded})
    if (scope != 0 && scope != entry.interfaceIndex) return std::nullopt;
  bytes[2] = bytes[3] = 0;
  return IPAddress(bytes);
}

}  // namespace

std::string HelperLANInterfaceAddress::id() const {
  return fmt::format("{}:{}:{}:{}", interfaceName, interfaceIndex, rawValue(kind), host);
}

std::vector<HelperLANInterfaceAddress> HelperLANInterfaceCatalog::addresses(
    const Snapshot& snapshot) {
  std::vector<Address> usable;
  for (const Snapshot::Address& entry : snapshot.addresses) {
    const Snapshot::Hardware* hardware = usableHardwareOf(entry, snapshot);
    if (const auto host = hardware ? usableHostOf(entry) : std::nullopt)
      usable.push_back({.interfaceName = hardware->name,
                        .interfaceIndex = hardware->index,
                        .kind = *hardware->kind,
                        .host = host->text(),
                        .displayName = hardware->displayName,
                        .isIPv6LinkLocal = host->isIPv6LinkLocal()});
  }
  std::ranges::sort(usable, {}, &Address::id);
  usable.erase(std::unique(usable.begin(), usable.end()), usable.end());
  return usable;
}

HelperLANInterfaceAddress HelperLANInterfaceCatalog::validate(const Address& chosen,
                                                              const Snapshot& snapshot) {
  for (const Address& current : addresses(snapshot))
    if (current.id() == chosen.id()) return current;
  throwError(selectionUnavailable);
}

SocketAddress HelperLANInterfaceCatalog::socketAddress(const Address& address, std::uint16_t port) {
  if (port == 0) throwError(invalidPort);
  const auto host = IPAddress::parse(address.host);
  if (!host) throwError(selectionUnavailable);
  return {*host, port, address.isIPv6LinkLocal ? address.interfaceIndex : 0};
}

Snapshot HelperLANInterfaceCatalog::snapshot() const {
  try {
    return system_.snapshot();
  } catch (const std::system_error& error) {
    if (isResourceShortage(error.code().value())) throw SnapshotShortage();
    throwError(snapshotUnavailable);
  }
}

}  // namespace zavo
