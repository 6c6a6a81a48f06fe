#include "core/stream/video_stream_request.h"

#include "base/uuid.h"

namespace zavo {
namespace {

// The frame rate is a number on the wire, not a case name.
struct RequestOnTheWire {
  std::uint16_t version;
  VideoStreamResolution resolution;
  std::int64_t frameRate;
  std::int64_t targetBitRate;
  Bytes nonce;
  std::optional<VideoStreamExpectedDesktop> expectedDesktop;

  static constexpr auto jsonFields() {
    using Self = RequestOnTheWire;
    return std::tuple{json::Field{"version", &Self::version},
                      json::Field{"resolution", &Self::resolution},
                      json::Field{"frameRate", &Self::frameRate},
                      json::Field{"targetBitRate", &Self::targetBitRate},
                      json::Field{"nonce", &Self::nonce},
                      json::Field{"expectedDesktop", &Self::expectedDesktop}};
  }
};

bool isDesktopSide(std::int64_t side) {
  return side >= VideoStreamRequest::minimumDesktopSide &&
         side <= VideoStreamRequest::maximumDesktopSide;
}

bool isValid(const VideoStreamExpectedDesktop& desktop) {
  if (!isDesktopSide(desktop.width) || !isDesktopSide(desktop.height)) return false;
  if (!desktop.target) return true;
  return desktop.target->displayID != 0 && Uuid::parse(desktop.target->uuid).has_value();
}

}  // namespace

std::optional<VideoStreamFrameRate> frameRateOf(std::int64_t framesPerSecond) {
  for (VideoStreamFrameRate rate : allCases<VideoStreamFrameRate>())
    if (framesPerSecondOf(rate) == framesPerSecond) return rate;
  return std::nullopt;
}

VideoStreamRequest::VideoStreamRequest(Fields fields) : fields_(std::move(fields)) {
  const auto nonceBytes = std::ssize(fields_.nonce);
  const bool valid = fields_.version == currentVersion && fields_.targetBitRate >= minimumBitRate &&
                     fields_.targetBitRate <= maximumBitRate &&
                     nonceBytes >= minimumNonceByteCount && nonceBytes <= maximumNonceByteCount &&
                     (!fields_.expectedDesktop || isValid(*fields_.expectedDesktop));
  if (!valid) throwError(VideoStreamNegotiationError::invalidRequest);
}

VideoStreamRequest VideoStreamRequest::fromJSON(const json::Value& object) {
  auto wire = json::readFields<RequestOnTheWire>(object);
  const auto rate = frameRateOf(wire.frameRate);
  if (!rate) throwError(VideoStreamNegotiationError::invalidRequest);
  return VideoStreamRequest({.version = wire.version,
                             .resolution = wire.resolution,
                             .frameRate = *rate,
                             .targetBitRate = wire.targetBitRate,
                             .nonce = std::move(wire.nonce),
                             .expectedDesktop = std::move(wire.expectedDesktop)});
}

void VideoStreamRequest::toJSON(json::Writer& writer) const {
  json::writeFields(writer, RequestOnTheWire{.version = fields_.version,
                                             .resolution = fields_.resolution,
                                             .frameRate = framesPerSecondOf(fields_.frameRate),
                                             .targetBitRate = fields_.targetBitRate,
                                             .nonce = fields_.nonce,
                                             .expectedDesktop = fields_.expectedDesktop});
}

}  // namespace zavo
