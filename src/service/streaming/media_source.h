// Where a stream's pictures come from, already cut into fragments, and the screen's own source:
// a capture of one display, held to the desktop that the device expects. One thread at a time.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "service/streaming/desktop_geometry.h"
#include "video/continuous_video_capture.h"

namespace zavo {

class VideoStreamMediaSource {
 public:
  virtual ~VideoStreamMediaSource() = default;

  virtual void start(const VideoStreamRequest& request, std::uint64_t generation) = 0;
  // The fragments of the next unit in sending order, or nothing yet; nothing too while the last
  // unit has not been completed.
  virtual std::optional<std::vector<VideoFragment>> next() = 0;
  virtual std::optional<ContinuousVideoCapture::Statistics> statistics() = 0;
  // The unit last returned by `next` has been dealt with.
  virtual void complete(bool success) = 0;
  // In place of `complete(true)` for a unit that was sent, but so late that what waits behind it
  // is stale, as when the device stopped reading for a while. A source that can drops it and goes
  // on from a keyframe of the present.
  virtual void completeAfterStall() { complete(true); }
  // Before `start`: asks the source to call `ready`, on any thread, whenever `next` may have
  // something new. False when it cannot, and its caller has to keep asking.
  virtual bool wakes(std::function<void()> /*ready*/) { return false; }
  // Last, once, whether `start` succeeded or not.
  virtual void stop() = 0;
};

using VideoStreamMediaSourceFactory = std::function<std::unique_ptr<VideoStreamMediaSource>()>;

class ScreenMediaSource final : public VideoStreamMediaSource {
 public:
  ScreenMediaSource(std::unique_ptr<ContinuousVideoCapture> capture, const ScreenCapture& screen)
      : capture_(std::move(capture)), screen_(screen) {}

  // Throws `geometryMismatch` or what the capture throws.
  void start(const VideoStreamRequest& request, std::uint64_t generation) override;
  // Throws `geometryChanged` or what the capture throws.
  std::optional<std::vector<VideoFragment>> next() override;
  std::optional<ContinuousVideoCapture::Statistics> statistics() override;
  void complete(bool success) override;
  void completeAfterStall() override;
  bool wakes(std::function<void()> ready) override;
  void stop() override;

 private:
  bool isStable() const;

  std::unique_ptr<ContinuousVideoCapture> capture_;
  const ScreenCapture& screen_;
  std::optional<ContinuousVideoCapture::Delivery> delivery_;
  std::optional<VideoStreamDesktopGeometry> initialGeometry_;
  std::optional<VideoStreamDesktopTarget> target_;
};

// A factory of screen sources, each over a capture of its own.
VideoStreamMediaSourceFactory screenMediaSources(const ScreenCapture& screen,
                                                 const VideoCodec& codec,
                                                 const MacScreenRecordingPermission& permission);

}  // namespace zavo
