// The screen stream's source: captures one display for one stream request and yields its encoded
// pictures as ZVAP packets cut into the ZVFR fragments of the stream's generation. Any thread; its
// operations run one at a time.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "core/stream/video_fragment.h"
#include "core/stream/video_stream_request.h"
#include "platform/screen_recording_permission.h"
#include "video/capture_pipeline.h"

namespace zavo {

class ContinuousVideoCapture {
 public:
  enum class CaptureFailure { notRunning, captureFailed };

  struct Description {
    std::uint64_t captureID = 0;
    std::uint64_t generation = 0;
    std::uint32_t displayID = 0;
    int sourceWidth = 0;
    int sourceHeight = 0;
    int sourcePointWidth = 0;
    int sourcePointHeight = 0;
    int width = 0;
    int height = 0;
    int framesPerSecond = 0;
  };

  struct Statistics {
    std::uint64_t completeCallbacks = 0;
    std::uint64_t cadenceRejected = 0;
    // This capture never takes half pictures nor captures above the output size.
    std::uint64_t shadowHalfAccepted = 0;
    bool oversamplingEnabled = false;
    std::uint64_t rawFramesSeen = 0;
    std::uint64_t rawFramesDropped = 0;
    std::uint64_t framesEncoded = 0;
    std::int64_t bufferedFrames = 0;
    std::int64_t bufferedBytes = 0;
  };

  // Which unit of which capture a delivery holds its place in the queue for.
  struct QueueToken {
    std::uint64_t captureID = 0;
    std::uint64_t sequence = 0;
  };

  struct Delivery {
    std::vector<VideoFragment> fragments;
    QueueToken original;
  };

  ContinuousVideoCapture(const ScreenCapture& capture, const VideoCodec& codec,
                         const MacScreenRecordingPermission& permission);

  // Starts capturing the request's target display, else the main one, for the request's box,
  // frame rate and bit rate; replaces a capture already running. Throws `ScreenCaptureError` or
  // `VideoCodecError`.
  Description start(const VideoStreamRequest& request, std::uint64_t generation);
  // The next unit, or nothing yet. Throws `CaptureFailure`.
  std::optional<Delivery> next();
  // `ready` is called on a thread of the capture whenever `next` may have something new, for the
  // captures started from now on.
  void onReady(std::function<void()> ready);
  std::optional<Statistics> statistics() const;
  // Gives the unit's place in the queue back; a failed delivery of the running capture fails it.
  bool complete(const Delivery& delivery, bool success);
  // Gives back the place of a unit that was sent, but so late that the units behind it are stale:
  // the capture drops them and goes on from a keyframe of the present.
  bool completeAfterStall(const Delivery& delivery);
  void stop();

 private:
  const ScreenCapture& capture_;
  const VideoCodec& codec_;
  const MacScreenRecordingPermission& permission_;

  mutable std::mutex lock_;
  std::unique_ptr<CapturePipeline> pipeline_;
  std::optional<Description> description_;
  std::function<void()> ready_;
  std::uint64_t lastCaptureID_ = 0;
};

}  // namespace zavo
