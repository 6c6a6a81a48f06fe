#include "core/stream/video_stream_offer.h"

#include <cmath>

#include "crypto/digest.h"

namespace zavo {
namespace {

using enum VideoStreamNegotiationError;

}  // namespace

VideoStreamOffer::VideoStreamOffer(Fields fields) : fields_(std::move(fields)) {
  const auto& f = fields_;
  const bool valid =
      f.generation != 0 && f.port != 0 && f.certificateSHA256.size() == sha256ByteCount &&
      f.issuedUnixMilliseconds > 0 && f.issuedUnixMilliseconds < f.expiresUnixMilliseconds &&
      f.expiresUnixMilliseconds - f.issuedUnixMilliseconds <= maximumLifetimeMilliseconds;
  if (!valid) throwError(invalidOffer);
}

Date VideoStreamOffer::issuedAt() const {
  return HelperWireFormats::dateFromMilliseconds(fields_.issuedUnixMilliseconds);
}

Date VideoStreamOffer::expiresAt() const {
  return HelperWireFormats::dateFromMilliseconds(fields_.expiresUnixMilliseconds);
}

void VideoStreamOffer::validate(const VideoStreamRequest& expectedRequest, Date now,
                                Date sessionExpiresAt, Seconds allowedClockSkew) const {
  if (!(allowedClockSkew >= 0s && allowedClockSkew <= maximumClockSkew)) throwError(invalidOffer);
  if (fields_.request != expectedRequest) throwError(requestMismatch);
  if (issuedAt() > dateAfter(now, maximumIssueLead)) throwError(invalidOffer);
  if (dateAfter(expiresAt(), allowedClockSkew) <= now) throwError(expiredOffer);
  const Seconds longest = allowedClockSkew + Seconds(maximumLifetimeMilliseconds / 1000.0);
  if (expiresAt() > sessionExpiresAt || expiresAt() > dateAfter(now, longest))
    throwError(offerLifetimeTooLong);
}

}  // namespace zavo
