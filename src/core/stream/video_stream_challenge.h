// What the helper's signed challenge on a stream connection binds together: the offer, the control
// session that asked for it and this one connection, for a few seconds. Validates itself when made
// and when read, throwing `malformedChallenge`.
#pragma once

#include <cstdint>

#include "core/stream/video_stream_offer.h"

namespace zavo {

class VideoStreamChallengePayload {
 public:
  static constexpr Seconds maximumLifetime = 5s;

  struct Fields {
    VideoStreamOffer offer;
    Uuid controlSessionID;
    Uuid connectionID;
    std::int64_t expiresUnixMilliseconds = 0;

    bool operator==(const Fields&) const = default;

    static constexpr auto jsonFields() {
      return std::tuple{
          json::Field{"offer", &Fields::offer},
          json::Field{"controlSessionID", &Fields::controlSessionID, LetterCase::upper},
          json::Field{"connectionID", &Fields::connectionID, LetterCase::upper},
          json::Field{"expiresUnixMilliseconds", &Fields::expiresUnixMilliseconds}};
    }
  };

  explicit VideoStreamChallengePayload(Fields fields);

  const Fields& fields() const { return fields_; }
  const VideoStreamOffer& offer() const { return fields_.offer; }
  const Uuid& controlSessionID() const { return fields_.controlSessionID; }
  const Uuid& connectionID() const { return fields_.connectionID; }
  std::int64_t expiresUnixMilliseconds() const { return fields_.expiresUnixMilliseconds; }
  Date expiresAt() const;

  // Throws `malformedChallenge`, `expiredChallenge` or `challengeLifetimeTooLong`.
  void validate(Date now, Seconds allowedClockSkew) const;

  bool operator==(const VideoStreamChallengePayload&) const = default;

 private:
  Fields fields_;
};

}  // namespace zavo
