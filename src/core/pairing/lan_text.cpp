#include "core/pairing/lan_text.h"

#include "core/wire/wire_formats.h"

namespace zavo::LANText {

std::optional<std::string> encode(std::string_view prefix, ByteView payload) {
  std::string text = std::string(prefix) + HelperWireFormats::base64URLEncode(payload);
  if (payload.size() > maximumPayloadByteCount || text.size() > maximumTextByteCount)
    return std::nullopt;
  return text;
}

std::optional<Bytes> decodePayload(std::string_view afterPrefix) {
  auto payload = HelperWireFormats::base64URLDecode(afterPrefix);
  if (payload && payload->size() > maximumPayloadByteCount) return std::nullopt;
  return payload;
}

}  // namespace zavo::LANText
