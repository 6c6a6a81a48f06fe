#include "core/pairing/lan_endpoint.h"

#include <algorithm>

#include "base/error.h"
#include "base/ip_address.h"

namespace zavo {
namespace {

bool consistsOf(ByteView bytes, std::uint8_t value) {
  return std::ranges::count(bytes, value) == std::ssize(bytes);
}

// Unspecified, broadcast and multicast addresses, and IPv4 addresses in IPv6 dress.
bool isProhibited(const IPAddress& address) {
  const ByteView bytes = address.bytes();
  if (address.isMulticast()) return true;
  if (!address.isIPv6()) return consistsOf(bytes, 0) || consistsOf(bytes, 0xff);
  const ByteView marker = bytes.subspan(10, 2);
  return consistsOf(bytes.first(10), 0) && (consistsOf(marker, 0) || consistsOf(marker, 0xff));
}

}  // namespace

void HelperLANEndpoint::validate(std::string_view host, bool allowLoopback) {
  using enum HelperLANSetupError;
  if (host.size() > maximumHostByteCount) throwError(invalidHost);
  const auto address = IPAddress::parse(host);
  if (!address) throwError(invalidHost);
  if (address->isLoopback()) {
    if (!allowLoopback) throwError(loopbackNotAllowed);
  } else if (isProhibited(*address)) {
    throwError(prohibitedAddress);
  }
}

HelperLANEndpoint::HelperLANEndpoint(std::string host, std::uint16_t port)
    : host_(std::move(host)), port_(port) {
  if (port_ == 0) throwError(HelperLANSetupError::invalidPort);
  validate(host_, /*allowLoopback=*/false);
}

HelperLANEndpoint HelperLANEndpoint::testingLoopback(std::string host, std::uint16_t port) {
  validate(host, /*allowLoopback=*/true);
  HelperLANEndpoint endpoint;
  endpoint.host_ = std::move(host);
  endpoint.port_ = port;
  return endpoint;
}

}  // namespace zavo
