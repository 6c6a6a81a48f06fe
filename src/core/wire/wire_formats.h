// The text forms that UUIDs, byte strings and dates take inside JSON.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/bytes.h"
#include "base/clock.h"
#include "base/uuid.h"

namespace zavo::HelperWireFormats {

inline std::string uuidString(const Uuid& uuid) { return uuid.text(LetterCase::lower); }
// Takes either letter case. Throws `malformedWireData`.
Uuid uuidFromWire(std::string_view text);

// Standard base64 with padding.
std::string base64(ByteView data);
std::optional<Bytes> decodeBase64(std::string_view text);
// Throws `malformedWireData`.
Bytes dataFromBase64(std::string_view text);

// Base64url without padding.
std::string base64URLEncode(ByteView data);
std::optional<Bytes> base64URLDecode(std::string_view text);

constexpr std::int64_t dateMilliseconds(Date date) { return date.time_since_epoch().count(); }
constexpr Date dateFromMilliseconds(std::int64_t count) { return Date(Date::duration(count)); }

}  // namespace zavo::HelperWireFormats
