#include "service/transport/tailscale_address.h"

#include <array>
#include <charconv>

#include "base/ip_address.h"

namespace zavo {
namespace {

// Takes a plus sign or leading zeros too, which the system's address parser does not.
bool isInTailscaleRange(std::string_view host) {
  std::array<std::uint8_t, 4> parts{};
  const char* next = host.data();
  const char* const end = next + host.size();
  const auto skip = [&](char expected) { return next != end && *next == expected && ++next; };
  for (std::uint8_t& part : parts) {
    if (&part != parts.data() && !skip('.')) return false;
    skip('+');
    const auto parsed = std::from_chars(next, end, part);
    if (parsed.ec != std::errc()) return false;
    next = parsed.ptr;
  }
  return next == end && parts[0] == 100 && parts[1] >= 64 && parts[1] <= 127;
}

}  // namespace

std::optional<std::string> HelperTailscaleAddress::parse(int terminationStatus,
                                                         ByteView standardOutput) {
  constexpr std::string_view blanks = " \t\n\r\v\f";
  std::string text(asText(standardOutput));
  text.erase(0, text.find_first_not_of(blanks));
  text.erase(text.find_last_not_of(blanks) + 1);

  const auto address = IPAddress::parse(text);
  if (terminationStatus != 0 || !address || address->text() != text || !isInTailscaleRange(text))
    return std::nullopt;
  return text;
}

bool isPlainBindHost(std::string_view host) {
  return host == "127.0.0.1" || isInTailscaleRange(host);
}

}  // namespace zavo
