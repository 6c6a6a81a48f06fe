// What the setup text and the scan text have in common: a prefix, then JSON in base64url.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "base/bytes.h"

namespace zavo::LANText {

inline constexpr std::string_view scheme = "zavomac-lan://";
inline constexpr std::size_t maximumPayloadByteCount = 768;
inline constexpr std::size_t maximumTextByteCount = 1'024;

// Nothing when the payload or the text would be too long.
std::optional<std::string> encode(std::string_view prefix, ByteView payload);

// Nothing unless what follows the prefix is base64url of a payload within the limit.
std::optional<Bytes> decodePayload(std::string_view afterPrefix);

}  // namespace zavo::LANText
