// Where the LAN control service listens: an IP literal that names one host, and a port.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

namespace zavo {

enum class HelperLANSetupError {
  unsupportedVersion,
  malformed,
  oversized,
  invalidHost,
  invalidPort,
  invalidFingerprint,
  prohibitedAddress,
  loopbackNotAllowed,
};

class HelperLANEndpoint {
 public:
  static constexpr std::size_t maximumHostByteCount = 45;

  // Throws `invalidHost`, `prohibitedAddress` or `loopbackNotAllowed`.
  static void validate(std::string_view host, bool allowLoopback);

  // Throws `invalidPort`, or as `validate` does.
  HelperLANEndpoint(std::string host, std::uint16_t port);
  // Takes a loopback address and port 0 too.
  static HelperLANEndpoint testingLoopback(std::string host, std::uint16_t port);

  const std::string& host() const { return host_; }
  std::uint16_t port() const { return port_; }

  bool operator==(const HelperLANEndpoint&) const = default;

 private:
  HelperLANEndpoint() = default;

  std::string host_;
  std::uint16_t port_ = 0;
};

// The address that a server binds, under the same rules as the endpoint that a device is told.
class HelperLANBinding {
 public:
  HelperLANBinding(std::string host, std::uint16_t port) : endpoint_(std::move(host), port) {}
  static HelperLANBinding testingLoopback(std::string host, std::uint16_t port) {
    return HelperLANBinding(HelperLANEndpoint::testingLoopback(std::move(host), port));
  }

  const std::string& host() const { return endpoint_.host(); }
  std::uint16_t port() const { return endpoint_.port(); }

  bool operator==(const HelperLANBinding&) const = default;

 private:
  explicit HelperLANBinding(HelperLANEndpoint endpoint) : endpoint_(std::move(endpoint)) {}

  HelperLANEndpoint endpoint_;
};

// The two hosts that the loopback forms of the server and the client accept.
constexpr bool isCanonicalLoopbackHost(std::string_view host) {
  return host == "127.0.0.1" || host == "::1";
}

}  // namespace zavo
