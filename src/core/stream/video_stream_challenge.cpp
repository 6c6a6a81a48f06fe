#include "core/stream/video_stream_challenge.h"

namespace zavo {
namespace {

using enum VideoStreamProofError;

}  // namespace

VideoStreamChallengePayload::VideoStreamChallengePayload(Fields fields)
    : fields_(std::move(fields)) {
  if (fields_.expiresUnixMilliseconds <= 0 ||
      fields_.expiresUnixMilliseconds > fields_.offer.expiresUnixMilliseconds())
    throwError(malformedChallenge);
}

Date VideoStreamChallengePayload::expiresAt() const {
  return HelperWireFormats::dateFromMilliseconds(fields_.expiresUnixMilliseconds);
}

void VideoStreamChallengePayload::validate(Date now, Seconds allowedClockSkew) const {
  if (!(allowedClockSkew >= 0s && allowedClockSkew <= VideoStreamOffer::maximumClockSkew))
    throwError(malformedChallenge);
  if (dateAfter(expiresAt(), allowedClockSkew) <= now) throwError(expiredChallenge);
  if (expiresAt() > dateAfter(now, allowedClockSkew + maximumLifetime))
    throwError(challengeLifetimeTooLong);
}

}  // namespace zavo
