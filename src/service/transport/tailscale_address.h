// Addresses of 100.64.0.0/10, from which Tailscale assigns: the only ones besides loopback on which
// the helper speaks without TLS, because the tunnel encrypts.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/bytes.h"

namespace zavo {

namespace HelperTailscaleAddress {

// What `tailscale ip -4` printed, if it succeeded and that is one such address and nothing else.
std::optional<std::string> parse(int terminationStatus, ByteView standardOutput);

}  // namespace HelperTailscaleAddress

// Whether `host` is 127.0.0.1 or four decimal numbers in the Tailscale range.
[[nodiscard]] bool isPlainBindHost(std::string_view host);

}  // namespace zavo
