#include "base/ip_address.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cassert>

namespace zavo {

IPAddress::IPAddress(ByteView bytes) : isIPv6_(bytes.size() == 16) {
  assert(isIPv6_ || bytes.size() == 4);
  std::ranges::copy(bytes, bytes_.begin());
}

std::optional<IPAddress> IPAddress::parse(std::string_view text) {
  // inet_pton would judge only what comes before a NUL.
  if (text.find('\0') != std::string_view::npos) return std::nullopt;
  const std::string terminated(text);
  std::array<std::uint8_t, 16> bytes{};
  if (inet_pton(AF_INET, terminated.c_str(), bytes.data()) == 1)
    return IPAddress(ByteView(bytes).first(4));
  if (inet_pton(AF_INET6, terminated.c_str(), bytes.data()) == 1) return IPAddress(bytes);
  return std::nullopt;
}

std::string IPAddress::text() const {
  char text[INET6_ADDRSTRLEN];
  return inet_ntop(isIPv6_ ? AF_INET6 : AF_INET, bytes_.data(), text, sizeof text);
}

bool IPAddress::isLoopback() const {
  return isIPv6_ ? std::ranges::equal(bytes_, in6addr_loopback.s6_addr) : bytes_[0] == 127;
}

bool IPAddress::isMulticast() const { return isIPv6_ ? bytes_[0] == 0xff : bytes_[0] >> 4 == 0xe; }

bool IPAddress::isIPv6LinkLocal() const {
  return isIPv6_ && bytes_[0] == 0xfe && (bytes_[1] & 0xc0) == 0x80;
}

}  // namespace zavo
