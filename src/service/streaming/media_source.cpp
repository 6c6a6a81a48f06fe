#include "service/streaming/media_source.h"

#include "service/streaming/server_error.h"

namespace zavo {

void ScreenMediaSource::start(const VideoStreamRequest& request, std::uint64_t generation) {
  const auto& expected = request.expectedDesktop();
  target_ = expected ? expected->target : std::nullopt;
  std::optional<VideoStreamDesktopGeometry> geometry;
  if (expected) geometry = VideoStreamDesktopGeometry::live(target_, screen_);
  if (!VideoStreamDesktopPolicy::allowsStart(expected, geometry))
    throwError(VideoStreamServerError::geometryMismatch);
  const auto description = capture_->start(request, generation);
  if (!expected) return;
  const VideoStreamDesktopCapture captured{.displayID = description.displayID,
                                           .pixelWidth = description.sourceWidth,
                                           .pixelHeight = description.sourceHeight,
                                           .pointWidth = description.sourcePointWidth,
                                           .pointHeight = description.sourcePointHeight};
  if (geometry && VideoStreamDesktopPolicy::allowsCapture(expected, geometry, captured) &&
      VideoStreamDesktopPolicy::isStable(*geometry,
                                         VideoStreamDesktopGeometry::live(target_, screen_))) {
    initialGeometry_ = geometry;
    return;
  }
  capture_->stop();
  throwError(VideoStreamServerError::geometryMismatch);
}

bool ScreenMediaSource::wakes(std::function<void()> ready) {
  capture_->onReady(std::move(ready));
  return true;
}

bool ScreenMediaSource::isStable() const {
  return !initialGeometry_ ||
         VideoStreamDesktopPolicy::isStable(*initialGeometry_,
                                            VideoStreamDesktopGeometry::live(target_, screen_));
}

std::optional<std::vector<VideoFragment>> ScreenMediaSource::next() {
  if (!isStable()) throwError(VideoStreamServerError::geometryChanged);
  if (delivery_) return std::nullopt;
  auto delivery = capture_->next();
  if (!delivery) return std::nullopt;
  if (!isStable()) {
    capture_->complete(*delivery, false);
    throwError(VideoStreamServerError::geometryChanged);
  }
  delivery_ = std::move(delivery);
  return delivery_->fragments;
}

std::optional<ContinuousVideoCapture::Statistics> ScreenMediaSource::statistics() {
  return capture_->statistics();
}

void ScreenMediaSource::complete(bool success) {
  if (auto delivery = std::exchange(delivery_, std::nullopt))
    capture_->complete(*delivery, success);
}

void ScreenMediaSource::completeAfterStall() {
  if (auto delivery = std::exchange(delivery_, std::nullopt))
    capture_->completeAfterStall(*delivery);
}

void ScreenMediaSource::stop() {
  delivery_.reset();
  initialGeometry_.reset();
  target_.reset();
  capture_->stop();
}

VideoStreamMediaSourceFactory screenMediaSources(const ScreenCapture& screen,
                                                 const VideoCodec& codec,
                                                 const MacScreenRecordingPermission& permission) {
  return [&screen, &codec, &permission] {
    return std::make_unique<ScreenMediaSource>(
        std::make_unique<ContinuousVideoCapture>(screen, codec, permission), screen);
  };
}

}  // namespace zavo
