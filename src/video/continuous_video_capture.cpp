#include "video/continuous_video_capture.h"

#include "core/stream/access_unit.h"

namespace zavo {
namespace {

std::uint64_t microseconds(Uptime time) {
  const auto count = std::chrono::duration_cast<std::chrono::microseconds>(time.time_since_epoch());
  return static_cast<std::uint64_t>(std::max<std::int64_t>(1, count.count()));
}

}  // namespace

ContinuousVideoCapture::ContinuousVideoCapture(const ScreenCapture& capture,
                                               const VideoCodec& codec,
                                               const MacScreenRecordingPermission& permission)
    : capture_(capture), codec_(codec), permission_(permission) {}

void ContinuousVideoCapture::onReady(std::function<void()> ready) {
  const std::lock_guard guard(lock_);
  ready_ = std::move(ready);
}

ContinuousVideoCapture::Description ContinuousVideoCapture::start(const VideoStreamRequest& request,
                                                                  std::uint64_t generation) {
  const std::lock_guard guard(lock_);
  pipeline_.reset();
  description_.reset();
  if (!permission_.granted()) throwError(ScreenCaptureError::permissionDenied);
  const auto& desktop = request.expectedDesktop();
  const std::uint32_t displayID = desktop && desktop->target ? desktop->target->displayID : 0;
  const VideoStreamBox box = boxOf(request.resolution());
  const int framesPerSecond = framesPerSecondOf(request.frameRate());
  auto pipeline = std::make_unique<CapturePipeline>(
      capture_, codec_,
      CapturePipeline::Settings{.displayID = displayID,
                                .box = {static_cast<int>(box.width), static_cast<int>(box.height)},
                                .framesPerSecond = framesPerSecond,
                                .bitRate = request.targetBitRate(),
                                .ready = ready_});
  const ScreenDisplay& display = pipeline->display();
  description_ = Description{.captureID = ++lastCaptureID_,
                             .generation = generation,
                             .displayID = display.id,
                             .sourceWidth = display.pixelWidth,
                             .sourceHeight = display.pixelHeight,
                             .sourcePointWidth = display.pointWidth,
                             .sourcePointHeight = display.pointHeight,
                             .width = pipeline->outputSize().width,
                             .height = pipeline->outputSize().height,
                             .framesPerSecond = framesPerSecond};
  pipeline_ = std::move(pipeline);
  return *description_;
}

std::optional<ContinuousVideoCapture::Delivery> ContinuousVideoCapture::next() {
  const std::lock_guard guard(lock_);
  if (!pipeline_) throwError(CaptureFailure::notRunning);
  const auto unit = mapErrors(CaptureFailure::captureFailed, [&] { return pipeline_->take(); });
  if (!unit) return std::nullopt;
  const ContinuousHEVCAccessUnit packed{.sequence = unit->sequence,
                                        .width = unit->size.width,
                                        .height = unit->size.height,
                                        .framesPerSecond = description_->framesPerSecond,
                                        .timestampMicroseconds = microseconds(unit->captured),
                                        .keyframe = unit->encoded.keyframe,
                                        .parameterSets = unit->encoded.parameterSets,
                                        .bytes = unit->encoded.bytes};
  const Bytes packet = mapErrors(CaptureFailure::captureFailed,
                                 [&] { return ContinuousAccessUnitCodec::encode(packed); });
  return Delivery{.fragments = fragmentsOf(packet, description_->generation, packed.sequence,
                                           packed.timestampMicroseconds, packed.keyframe),
                  .original = {description_->captureID, unit->sequence}};
}

std::optional<ContinuousVideoCapture::Statistics> ContinuousVideoCapture::statistics() const {
  const std::lock_guard guard(lock_);
  if (!pipeline_) return std::nullopt;
  const auto s = pipeline_->statistics();
  return Statistics{.completeCallbacks = s.changesSeen,
                    .cadenceRejected = s.changesFolded,
                    .rawFramesSeen = s.picturesGrabbed,
                    .rawFramesDropped = s.picturesReplaced,
                    .framesEncoded = s.unitsEncoded,
                    .bufferedFrames = s.queuedUnits,
                    .bufferedBytes = s.queuedBytes};
}

bool ContinuousVideoCapture::complete(const Delivery& delivery, bool success) {
  const std::lock_guard guard(lock_);
  if (!pipeline_ || description_->captureID != delivery.original.captureID) return false;
  pipeline_->release(delivery.original.sequence);
  if (!success) pipeline_->fail();
  return true;
}

bool ContinuousVideoCapture::completeAfterStall(const Delivery& delivery) {
  const std::lock_guard guard(lock_);
  if (!pipeline_ || description_->captureID != delivery.original.captureID) return false;
  pipeline_->release(delivery.original.sequence, true);
  return true;
}

void ContinuousVideoCapture::stop() {
  std::unique_ptr<CapturePipeline> ended;
  {
    const std::lock_guard guard(lock_);
    ended = std::move(pipeline_);
    description_.reset();
  }
}

}  // namespace zavo
