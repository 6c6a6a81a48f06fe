// Whether a companion may carry a LAN connection over a network interface: only over real Wi-Fi or
// Ethernet that is up. Any thread. The helper's own listener chooses by
// `HelperLANInterfaceCatalog`.
#pragma once

#include <cstdint>
#include <string_view>

namespace zavo::HelperLANInterfacePolicy {

// Refuses the names of virtual interface families, alone or followed by digits.
[[nodiscard]] bool supportsName(std::string_view name);

// Asks the kernel too. `kind` is "wifi" or "ethernet"; no other is supported.
[[nodiscard]] bool supports(std::string_view name, std::string_view kind, std::int64_t index);

}  // namespace zavo::HelperLANInterfacePolicy
