#include "platform/linux/randr_identity.h"

#include <cstdint>

namespace zavo {
namespace {

// Longs of a property read at once; an EDID has at most 256 bytes per block and few blocks.
constexpr std::uint32_t propertyLongs = 1'024;

}  // namespace

// Not for secrecy: only a name that stays the same for the same output, and differs between
// outputs. FNV-1a, run twice from different starting points.
Uuid randrDisplayUuid(std::string_view outputName, ByteView edid) {
  Uuid uuid;
  for (std::size_t half = 0; half < 2; ++half) {
    std::uint64_t hash = 0xcbf29ce484222325ULL ^ (half * 0x9e3779b97f4a7c15ULL);
    const auto mix = [&](std::uint8_t byte) {
      hash ^= byte;
      hash *= 0x100000001b3ULL;
    };
    for (char character : outputName) mix(static_cast<std::uint8_t>(character));
    mix(0);
    for (std::uint8_t byte : edid) mix(byte);
    for (std::size_t byte = 0; byte < 8; ++byte)
      uuid.bytes[half * 8 + byte] = static_cast<std::uint8_t>(hash >> (8 * byte));
  }
  // A version 8 (custom) UUID of the standard variant.
  uuid.bytes[6] = static_cast<std::uint8_t>((uuid.bytes[6] & 0x0F) | 0x80);
  uuid.bytes[8] = static_cast<std::uint8_t>((uuid.bytes[8] & 0x3F) | 0x80);
  return uuid;
}

std::vector<Bytes> randrOutputProperties(const XConnection& connection,
                                         const std::vector<xcb_randr_output_t>& outputs,
                                         xcb_atom_t atom) {
  std::vector<xcb_randr_get_output_property_cookie_t> cookies;
  for (auto output : outputs)
    cookies.push_back(xcb_randr_get_output_property(
        connection.get(), output, atom, XCB_GET_PROPERTY_TYPE_ANY, 0, propertyLongs, 0, 0));
  std::vector<Bytes> values;
  for (auto cookie : cookies) {
    auto reply = xReply(connection, xcb_randr_get_output_property_reply, cookie);
    Bytes value;
    if (reply && reply->format != 0) {
      const auto* data = xcb_randr_get_output_property_data(reply.get());
      value.assign(data, data + reply->num_items * (reply->format / 8));
    }
    values.push_back(std::move(value));
  }
  return values;
}

}  // namespace zavo
