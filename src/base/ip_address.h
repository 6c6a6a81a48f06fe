// IP address literals. Nothing here resolves a name.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/bytes.h"

namespace zavo {

class IPAddress {
 public:
  // Four bytes or sixteen, in network order.
  explicit IPAddress(ByteView bytes);

  // A bare literal only: no zone, brackets, prefix length or white space.
  static std::optional<IPAddress> parse(std::string_view text);

  bool isIPv6() const { return isIPv6_; }
  ByteView bytes() const { return ByteView(bytes_).first(isIPv6_ ? 16 : 4); }
  // The canonical spelling.
  std::string text() const;

  // 127.0.0.0/8 or ::1.
  bool isLoopback() const;
  // 224.0.0.0/4 or ff00::/8.
  bool isMulticast() const;
  // fe80::/10, which means something only together with an interface.
  bool isIPv6LinkLocal() const;

  bool operator==(const IPAddress&) const = default;

 private:
  std::array<std::uint8_t, 16> bytes_{};
  bool isIPv6_;
};

}  // namespace zavo
