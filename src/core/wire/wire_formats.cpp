#include "core/wire/wire_formats.h"

#include <modp_b64.h>

#include <algorithm>

#include "base/unicode.h"
#include "core/wire/protocol_error.h"

namespace zavo::HelperWireFormats {
namespace {

template <class Value>
Value wellFormed(std::optional<Value> value) {
  if (!value) throwError(HelperProtocolError::malformedWireData);
  return std::move(*value);
}

}  // namespace

Uuid uuidFromWire(std::string_view text) { return wellFormed(Uuid::parse(text)); }

std::string base64(ByteView data) {
  std::string text(modp_b64_encode_len(data.size()), '\0');
  text.resize(modp_b64_encode(text.data(), asText(data).data(), data.size()));
  return text;
}

std::optional<Bytes> decodeBase64(std::string_view text) {
  Bytes data(modp_b64_decode_len(text.size()));
  const std::size_t count =
      modp_b64_decode(reinterpret_cast<char*>(data.data()), text.data(), text.size());
  if (count == static_cast<std::size_t>(-1)) return std::nullopt;
  data.resize(count);
  return data;
}

Bytes dataFromBase64(std::string_view text) { return wellFormed(decodeBase64(text)); }

std::string base64URLEncode(ByteView data) {
  std::string text = base64(data);
  std::ranges::replace(text, '+', '-');
  std::ranges::replace(text, '/', '_');
  std::erase(text, '=');
  return text;
}

std::optional<Bytes> base64URLDecode(std::string_view text) {
  if (!isAlphanumericOr("-_", text)) return std::nullopt;
  std::string standard(text);
  std::ranges::replace(standard, '-', '+');
  std::ranges::replace(standard, '_', '/');
  while (standard.size() % 4 != 0) standard += '=';
  return decodeBase64(standard);
}

}  // namespace zavo::HelperWireFormats
