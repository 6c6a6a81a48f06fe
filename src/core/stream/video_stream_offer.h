// The helper's answer to a stream request: where to connect, which certificate to pin, and until
// when. It validates itself when made and when read, throwing `invalidOffer`.
#pragma once

#include <cstdint>

#include "base/clock.h"
#include "core/stream/video_stream_request.h"

namespace zavo {

class VideoStreamOffer {
 public:
  static constexpr std::int64_t maximumLifetimeMilliseconds = 30'000;
  static constexpr Seconds maximumClockSkew = 5s;
  static constexpr Seconds maximumIssueLead = 5s;

  struct Fields {
    VideoStreamRequest request;
    Uuid streamID;
    std::uint64_t generation = 0;
    std::uint16_t port = 0;
    Bytes certificateSHA256;
    std::int64_t issuedUnixMilliseconds = 0;
    std::int64_t expiresUnixMilliseconds = 0;

    bool operator==(const Fields&) const = default;

    static constexpr auto jsonFields() {
      return std::tuple{json::Field{"request", &Fields::request},
                        json::Field{"streamID", &Fields::streamID, LetterCase::upper},
                        json::Field{"generation", &Fields::generation},
                        json::Field{"port", &Fields::port},
                        json::Field{"certificateSHA256", &Fields::certificateSHA256},
                        json::Field{"issuedUnixMilliseconds", &Fields::issuedUnixMilliseconds},
                        json::Field{"expiresUnixMilliseconds", &Fields::expiresUnixMilliseconds}};
    }
  };

  // Throws `invalidOffer`.
  explicit VideoStreamOffer(Fields fields);

  const Fields& fields() const { return fields_; }
  const VideoStreamRequest& request() const { return fields_.request; }
  const Uuid& streamID() const { return fields_.streamID; }
  std::uint64_t generation() const { return fields_.generation; }
  std::uint16_t port() const { return fields_.port; }
  const Bytes& certificateSHA256() const { return fields_.certificateSHA256; }
  std::int64_t issuedUnixMilliseconds() const { return fields_.issuedUnixMilliseconds; }
  std::int64_t expiresUnixMilliseconds() const { return fields_.expiresUnixMilliseconds; }
  Date issuedAt() const;
  Date expiresAt() const;

  // Whether the offer answers `expectedRequest` and may still be used at `now` within a session
  // that ends at `sessionExpiresAt`. Throws a `VideoStreamNegotiationError`.
  void validate(const VideoStreamRequest& expectedRequest, Date now, Date sessionExpiresAt,
                Seconds allowedClockSkew) const;

  bool operator==(const VideoStreamOffer&) const = default;

 private:
  Fields fields_;
};

}  // namespace zavo
