// A companion device's signing side, for tests that stand in for the phone.
#pragma once

#include <concepts>
#include <optional>

#include "core/wire/json.h"
#include "core/wire/pairing_challenge.h"
#include "core/wire/signed_message.h"
#include "support/samples.h"

namespace zavo {

// The device's side: it signs in the session that the helper's challenge opened.
struct Device {
  explicit Device(std::uint8_t number = 1)
      : key(sample::deviceKey(number)), identity(sample::device(number)) {}

  SignedHelperMessage sign(HelperMessageType type, Bytes payload = {},
                           std::optional<Uuid> requestID = std::nullopt);
  template <class Payload>
  requires(!std::same_as<Payload, Bytes>) SignedHelperMessage
      sign(HelperMessageType type, const Payload& payload,
           std::optional<Uuid> requestID = std::nullopt) {
    return sign(type, json::encode(payload), requestID);
  }

  Ed25519PrivateKey key;
  HelperIdentity identity;
  std::optional<PairingChallenge> session;
  std::uint64_t counter = 0;
};

}  // namespace zavo
