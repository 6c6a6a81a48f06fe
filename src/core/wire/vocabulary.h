// The words of the control protocol. Every enumeration travels as its case name.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zavo {

namespace HelperProtocolVersion {
inline constexpr std::uint16_t current = 1;
}

namespace HelperTransportLimits {
// The JSON of one control frame.
inline constexpr std::size_t maximumPayloadByteCount = 1'048'576;
}  // namespace HelperTransportLimits

enum class HelperMessageType : std::uint8_t {
  pairingChallenge,
  pairingConfirm,
  textInjection,
  permissionStatus,
  healthRequest,
  healthResponse,
  fileRequest,
  fileResponse,
  fileDownloadRequest,
  fileDownloadResponse,
  videoRequest,
  videoResponse,
  videoStreamRequest,
  videoStreamOffer,
  videoStreamChallenge,
  videoStreamProof,
  displayRequest,
  displayResponse,
  canvasRequest,
  canvasResponse,
  pairingReceiptRequest,
  pairingReceiptResponse,
  ack,
  error,
};

constexpr bool allowsEmptyPayload(HelperMessageType type) {
  using enum HelperMessageType;
  return type == pairingConfirm || type == permissionStatus || type == healthRequest ||
         type == ack || type == error;
}

// All that a companion learns of a refusal, in a `failure` envelope or a signed `error` reply.
enum class HelperServiceFailure : std::uint8_t {
  pairingRequired,
  pairingClosed,
  pairingDenied,
  permissionDenied,
  injectionFailed,
  invalidRequest,
  storageUnavailable,
  videoBusy,
};

}  // namespace zavo
