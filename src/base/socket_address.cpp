#include "base/socket_address.h"

#include <netinet/in.h>

#include <cstring>

namespace zavo {
namespace {

IPAddress addressIn(const auto& field) {
  return IPAddress({reinterpret_cast<const std::uint8_t*>(&field), sizeof field});
}

SocketAddress::Native toNative(const auto& address) {
  SocketAddress::Native native{.length = sizeof address};
  std::memcpy(&native.storage, &address, sizeof address);
  return native;
}

}  // namespace

std::optional<SocketAddress> SocketAddress::fromNative(const sockaddr& native) {
  if (native.sa_family == AF_INET) {
    const auto& v4 = reinterpret_cast<const sockaddr_in&>(native);
    return SocketAddress{addressIn(v4.sin_addr), ntohs(v4.sin_port)};
  }
  if (native.sa_family == AF_INET6) {
    const auto& v6 = reinterpret_cast<const sockaddr_in6&>(native);
    return SocketAddress{addressIn(v6.sin6_addr), ntohs(v6.sin6_port), v6.sin6_scope_id};
  }
  return std::nullopt;
}

SocketAddress::Native SocketAddress::native() const {
  if (address.isIPv6()) {
    sockaddr_in6 v6{.sin6_family = AF_INET6, .sin6_port = htons(port), .sin6_scope_id = scopeID};
    std::memcpy(&v6.sin6_addr, address.bytes().data(), sizeof v6.sin6_addr);
    return toNative(v6);
  }
  sockaddr_in v4{.sin_family = AF_INET, .sin_port = htons(port)};
  std::memcpy(&v4.sin_addr, address.bytes().data(), sizeof v4.sin_addr);
  return toNative(v4);
}

}  // namespace zavo
