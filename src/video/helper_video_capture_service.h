// Poll-mode video: each request of a control session gets the newest picture of the main display
// as one IDR access unit that decodes by itself, small enough that its signed reply fits in one
// control frame. Capturing and encoding run on threads of their own, never on the caller's: the
// first requests are answered `starting`, and a request that already has the newest picture is
// answered `unchanged`. Nobody asking for 5 s ends the capture.
//
// Any thread; `response` does not wait for a picture.
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "core/requests/poll_video.h"
#include "platform/screen_recording_permission.h"
#include "video/capture_pipeline.h"

namespace zavo {

class HelperVideoCaptureService {
 public:
  static constexpr Seconds idleLimit = 5s;

  HelperVideoCaptureService(const ScreenCapture& screen, const VideoCodec& codec,
                            const MacScreenRecordingPermission& permission);
  ~HelperVideoCaptureService();
  HelperVideoCaptureService(const HelperVideoCaptureService&) = delete;
  HelperVideoCaptureService& operator=(const HelperVideoCaptureService&) = delete;

  HelperVideoResponse response(const HelperVideoRequest& request);
  // Ends the capture; the next frame request starts it again.
  void stop();

 private:
  struct Wanted {
    HelperVideoProfile profile;
    std::int64_t bitRate;
  };

  void run(Wanted wanted);
  std::optional<HelperVideoStatus> pump(CapturePipeline& pipeline, Wanted& running);
  HelperVideoFrame frameOf(const CapturePipeline& pipeline, const CapturePipeline::Unit& unit);
  void joinWorker(std::unique_lock<std::mutex>& guard);

  const ScreenCapture& screen_;
  const VideoCodec& codec_;
  const MacScreenRecordingPermission& permission_;

  std::mutex lock_;
  std::condition_variable changed_;
  std::thread worker_;
  bool working_ = false;
  bool stopping_ = false;
  Wanted wanted_{HelperVideoProfile::standard, 0};
  Uptime lastRequest_;
  std::optional<HelperVideoFrame> newest_;
  std::optional<HelperVideoStatus> failure_;
  // Rises across captures, so that a device's `afterSequence` never matches a newer picture.
  std::uint64_t lastSequence_ = 0;
};

}  // namespace zavo
