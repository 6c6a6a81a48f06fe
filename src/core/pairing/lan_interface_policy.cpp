#include "core/pairing/lan_interface_policy.h"

#include <net/if.h>

#include <algorithm>
#include <optional>
#include <string>

#include "base/unicode.h"
#include "interface_query/interface_facts.h"

namespace zavo::HelperLANInterfacePolicy {
namespace {

constexpr std::string_view virtualFamilies[] = {"utun", "tun", "tap",    "ppp",  "ipsec", "bridge",
                                                "awdl", "llw", "pdp_ip", "gif",  "stf",   "anpi",
                                                "ap",   "nan", "vlan",   "bond", "lo"};

constexpr std::uint32_t requiredFlags = IFF_UP | IFF_BROADCAST | IFF_RUNNING;
constexpr std::uint32_t forbiddenFlags = IFF_LOOPBACK | IFF_POINTOPOINT;

std::optional<VantileInterfaceFacts> readFacts(const std::string& name, std::int64_t index) {
  VantileInterfaceFacts facts{};
  if (index < 1 || index > INT32_MAX ||
      vantile_interface_facts(name.c_str(), static_cast<std::uint32_t>(index), &facts) != 1)
    return std::nullopt;
  return facts;
}

}  // namespace

bool supportsName(std::string_view name) {
  if (name.empty() || name.size() >= IF_NAMESIZE || !isAlphanumericOr("-._", name)) return false;
  return std::ranges::none_of(virtualFamilies, [&](std::string_view family) {
    return name.starts_with(family) &&
           std::ranges::all_of(name.substr(family.size()), isASCIIDigit);
  });
}

bool supports(std::string_view name, std::string_view kind, std::int64_t index) {
  if (!supportsName(name)) return false;
  const auto facts = readFacts(std::string(name), index);
  if (!facts || (facts->flags & (requiredFlags | forbiddenFlags)) != requiredFlags) return false;
  return (kind == "wifi" && facts->functionalType == VANTILE_INTERFACE_WIFI) ||
         (kind == "ethernet" && facts->functionalType == VANTILE_INTERFACE_WIRED);
}

}  // namespace zavo::HelperLANInterfacePolicy
