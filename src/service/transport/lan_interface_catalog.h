// Which addresses of this machine may carry the LAN listener, and whether a chosen one still may.
// Reads the system afresh on every call. Any thread. Throws `HelperLANInterfaceError`.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/socket_address.h"
#include "platform/network_interfaces.h"

namespace zavo {

enum class HelperLANInterfaceError { snapshotUnavailable, selectionUnavailable, invalidPort };

// The `snapshotUnavailable` that says nothing about the network: descriptors or memory ran out.
struct SnapshotShortage : Error<HelperLANInterfaceError> {
  SnapshotShortage() : Error(HelperLANInterfaceError::snapshotUnavailable) {}
};

struct HelperLANInterfaceAddress {
  std::string interfaceName;
  std::uint32_t interfaceIndex = 0;
  HelperLANInterfaceKind kind{};
  // Canonical, without a zone.
  std::string host;
  std::string displayName;
  bool isIPv6LinkLocal = false;

  // For example "wlan0:4:wifi:192.168.1.20". The user's choice is stored under it.
  std::string id() const;

  bool operator==(const HelperLANInterfaceAddress&) const = default;
};

class HelperLANInterfaceCatalog {
 public:
  using Address = HelperLANInterfaceAddress;
  using Snapshot = HelperLANInterfaceSnapshot;

  // Those of Wi-Fi and Ethernet interfaces that are up, each once, sorted by id.
  static std::vector<Address> addresses(const Snapshot& snapshot);
  // The address with the same id, as it is now.
  static Address validate(const Address& chosen, const Snapshot& snapshot);
  static SocketAddress socketAddress(const Address& address, std::uint16_t port);
  static SocketAddress validatedSocketAddress(const Address& chosen, std::uint16_t port,
                                              const Snapshot& snapshot) {
    return socketAddress(validate(chosen, snapshot), port);
  }

  explicit HelperLANInterfaceCatalog(const NetworkInterfaces& system) : system_(system) {}

  Snapshot snapshot() const;
  std::vector<Address> currentAddresses() const { return addresses(snapshot()); }
  SocketAddress validatedSocketAddress(const Address& chosen, std::uint16_t port) const {
    return validatedSocketAddress(chosen, port, snapshot());
  }

 private:
  const NetworkInterfaces& system_;
};

}  // namespace zavo
