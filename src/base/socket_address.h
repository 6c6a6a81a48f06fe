// An IP address with a port, convertible to and from what the socket calls take.
#pragma once

#include <sys/socket.h>

#include <cstdint>
#include <optional>

#include "base/ip_address.h"

namespace zavo {

struct SocketAddress {
  struct Native {
    sockaddr_storage storage;
    socklen_t length;

    const sockaddr* get() const { return reinterpret_cast<const sockaddr*>(&storage); }
  };

  IPAddress address;
  std::uint16_t port = 0;
  // The interface of an IPv6 link-local address, else 0.
  std::uint32_t scopeID = 0;

  // Nothing for a family other than IPv4 and IPv6.
  static std::optional<SocketAddress> fromNative(const sockaddr& native);
  Native native() const;
  int family() const { return address.isIPv6() ? AF_INET6 : AF_INET; }

  bool operator==(const SocketAddress&) const = default;
};

}  // namespace zavo
