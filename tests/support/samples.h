// Fixed, valid values for tests and benchmarks to start from.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/control/envelope.h"

namespace zavo::sample {

// `count` bytes that count up from `first`.
Bytes counting(std::size_t count, std::uint8_t first = 0);
// Sixteen times this byte.
Uuid uuid(std::uint8_t byte);

// The seed 00 01 02 … 1f.
Ed25519PrivateKey helperKey();
HelperIdentity helper();
Ed25519PrivateKey deviceKey(std::uint8_t number = 1);
HelperIdentity device(std::uint8_t number = 1);
// The first device's id with another key.
HelperIdentity impostor();

inline constexpr Date expiry{1'800'000'000'000ms};
inline constexpr Date now = expiry - 60s;

// Between the helper and the first device.
PairingChallenge challenge();
// From the first device, in the session of `challenge()`.
SignedHelperMessage message(std::uint64_t counter = 1,
                            HelperMessageType type = HelperMessageType::healthRequest,
                            Bytes payload = {});

HelperPairingInvitation invitation();
HelperInvitationBinding binding();

// Small, and different for each number.
HelperTransportEnvelope envelope(std::uint8_t number = 0);
// Its JSON has about 16/9 of this many bytes.
HelperTransportEnvelope largeEnvelope(std::size_t payloadByteCount);
Bytes frameOf(const HelperTransportEnvelope& envelope);
// Frames any text, valid or not.
Bytes frameOf(std::string_view document);
// The frames of the first `count` small envelopes, back to back.
Bytes frames(std::uint8_t count);

}  // namespace zavo::sample

namespace zavo {

std::string hex(ByteView bytes);
Bytes operator+(Bytes first, const Bytes& second);

std::string jsonText(const auto& value) { return std::string(asText(json::encode(value))); }

template <class Type>
Type fromJSONText(std::string_view text) {
  return json::decode<Type>(asBytes(text));
}

// `text` with the first `part` replaced. Throws when there is none, so no case passes unchanged.
std::string replaced(std::string text, std::string_view part, std::string_view replacement);

}  // namespace zavo
