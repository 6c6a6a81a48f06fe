// Why a stream's negotiation or its proof of the device is refused. Logged, never sent to the peer.
#pragma once

#include "base/error.h"

namespace zavo {

enum class VideoStreamNegotiationError {
  invalidRequest,
  invalidOffer,
  unexpectedMessage,
  untrustedHelper,
  requestMismatch,
  expiredOffer,
  offerLifetimeTooLong,
};

enum class VideoStreamProofError {
  malformedChallenge,
  mismatchedOffer,
  untrustedDevice,
  untrustedCertificate,
  expiredChallenge,
  challengeLifetimeTooLong,
};

}  // namespace zavo
