// Why a wire value is invalid or a signed message is refused. Logged, never sent to the peer.
#pragma once

#include <cstdint>
#include <string>
#include <variant>

#include "base/error.h"
#include "core/wire/vocabulary.h"

namespace zavo {

struct HelperProtocolError {
  struct UnsupportedVersion {
    std::uint16_t received;
    std::uint16_t expected;
    bool operator==(const UnsupportedVersion&) const = default;
  };
  struct InvalidPublicKeyLength {
    std::int64_t expected;
    std::int64_t actual;
    bool operator==(const InvalidPublicKeyLength&) const = default;
  };
  struct InvalidNonceLength {
    std::int64_t minimum;
    std::int64_t actual;
    bool operator==(const InvalidNonceLength&) const = default;
  };
  struct TextTooLong {
    std::int64_t actualByteCount;
    std::int64_t maximumByteCount;
    bool operator==(const TextTooLong&) const = default;
  };
  struct EmptyPayload {
    HelperMessageType messageType;
    bool operator==(const EmptyPayload&) const = default;
  };
  struct CounterNotIncreasing {
    std::uint64_t previous;
    std::uint64_t received;
    bool operator==(const CounterNotIncreasing&) const = default;
  };
  enum Plain : std::uint8_t {
    invalidDisplayCode,
    emptyText,
    sessionMismatch,
    nonceMismatch,
    senderMismatch,
    expiredChallenge,
    invalidSignature,
    malformedWireData,
  };
  using Case = std::variant<UnsupportedVersion, InvalidPublicKeyLength, InvalidNonceLength,
                            TextTooLong, EmptyPayload, CounterNotIncreasing, Plain>;

  Case value;

  bool operator==(const HelperProtocolError&) const = default;
};

// For example "invalidPublicKeyLength(expected: 32, actual: 31)".
std::string describe(const HelperProtocolError& error);

[[noreturn]] void throwError(HelperProtocolError::Case value);

}  // namespace zavo
