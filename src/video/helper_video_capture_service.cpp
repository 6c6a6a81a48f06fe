#include "video/helper_video_capture_service.h"

#include <exception>

namespace zavo {
namespace {

using enum HelperVideoStatus;

constexpr Seconds pollInterval = 5ms;

HelperVideoStatus statusOf(std::exception_ptr error) {
  try {
    std::rethrow_exception(std::move(error));
  } catch (const Error<ScreenCaptureError>& failure) {
    if (failure.code() == ScreenCaptureError::permissionDenied) return permissionRequired;
  } catch (const Error<VideoCodecError>& failure) {
    if (failure.code() == VideoCodecError::hardwareUnavailable) return hardwareUnavailable;
  } catch (...) {
  }
  return unavailable;
}

bool isBitRate(std::int64_t bitRate) {
  return bitRate >= HelperVideoLimits::minBitRate && bitRate <= HelperVideoLimits::maxBitRate;
}

}  // namespace

HelperVideoCaptureService::HelperVideoCaptureService(const ScreenCapture& screen,
                                                     const VideoCodec& codec,
                                                     const MacScreenRecordingPermission& permission)
    : screen_(screen), codec_(codec), permission_(permission) {}

HelperVideoCaptureService::~HelperVideoCaptureService() { stop(); }

void HelperVideoCaptureService::joinWorker(std::unique_lock<std::mutex>& guard) {
  if (!worker_.joinable()) return;
  stopping_ = true;
  changed_.notify_all();
  std::thread ending = std::move(worker_);
  guard.unlock();
  ending.join();
  guard.lock();
  stopping_ = false;
}

void HelperVideoCaptureService::stop() {
  std::unique_lock guard(lock_);
  joinWorker(guard);
  newest_.reset();
  failure_.reset();
}

HelperVideoResponse HelperVideoCaptureService::response(const HelperVideoRequest& request) {
  if (request.action == HelperVideoAction::stop) {
    stop();
    return {stopped, std::nullopt};
  }
  if (!isBitRate(request.targetBitRate)) return {invalidRequest, std::nullopt};

  std::unique_lock guard(lock_);
  lastRequest_ = currentUptime();
  if (const auto failed = std::exchange(failure_, std::nullopt)) {
    joinWorker(guard);
    newest_.reset();
    return {*failed, std::nullopt};
  }
  const Wanted wanted{request.profile, request.targetBitRate};
  if (working_ && wanted.profile != wanted_.profile) {
    // Another size and frame rate: a capture of its own, and no picture of the old one.
    joinWorker(guard);
    newest_.reset();
  }
  wanted_ = wanted;
  if (!working_) {
    joinWorker(guard);
    working_ = true;
    worker_ = std::thread([this, wanted] { run(wanted); });
  }
  changed_.notify_all();
  if (!newest_) return {starting, std::nullopt};
  if (request.afterSequence == newest_->sequence) return {unchanged, std::nullopt};
  return {frame, newest_};
}

void HelperVideoCaptureService::run(Wanted wanted) {
  std::optional<HelperVideoStatus> failure;
  try {
    if (!permission_.granted()) throwError(ScreenCaptureError::permissionDenied);
    const HelperVideoProfileSettings profile = settingsOf(wanted.profile);
    CapturePipeline pipeline(
        screen_, codec_,
        {.box = {static_cast<int>(profile.maxWidth), static_cast<int>(profile.maxHeight)},
         .framesPerSecond = static_cast<int>(profile.framesPerSecond),
         .bitRate = wanted.bitRate,
         .intraOnly = true,
         // Three layers of base64 around a picture of this size still fit in a control frame.
         .maximumUnitBytes = static_cast<std::size_t>(HelperVideoLimits::maxEncodedBytes)});
    failure = pump(pipeline, wanted);
  } catch (...) {
    failure = statusOf(std::current_exception());
  }
  const std::lock_guard guard(lock_);
  working_ = false;
  if (failure && !stopping_) failure_ = failure;
}

// Until nobody asks or the capture fails, keeps the newest picture at hand.
std::optional<HelperVideoStatus> HelperVideoCaptureService::pump(CapturePipeline& pipeline,
                                                                 Wanted& running) {
  for (;;) {
    std::shared_ptr<const CapturePipeline::Unit> unit;
    try {
      unit = pipeline.take();
    } catch (...) {
      return statusOf(std::current_exception());
    }
    std::optional<HelperVideoFrame> frame;
    if (unit) {
      pipeline.release(unit->sequence);
      frame = frameOf(pipeline, *unit);
    }
    std::unique_lock guard(lock_);
    if (frame) {
      frame->sequence = ++lastSequence_;
      newest_ = std::move(frame);
    }
    if (wanted_.bitRate != running.bitRate) {
      running.bitRate = wanted_.bitRate;
      pipeline.setBitRate(running.bitRate);
    }
    changed_.wait_for(guard, pollInterval, [this] { return stopping_; });
    if (stopping_ || wanted_.profile != running.profile) return std::nullopt;
    if (currentUptime() - lastRequest_ >= idleLimit) {
      newest_.reset();
      return std::nullopt;
    }
  }
}

HelperVideoFrame HelperVideoCaptureService::frameOf(const CapturePipeline& pipeline,
                                                    const CapturePipeline::Unit& unit) {
  const Uptime now = currentUptime();
  const Date captured =
      currentDate() - std::chrono::duration_cast<Date::duration>(now - unit.captured);
  return {.width = unit.size.width,
          .height = unit.size.height,
          .sourceWidth = pipeline.display().pixelWidth,
          .sourceHeight = pipeline.display().pixelHeight,
          .displayID = pipeline.display().id,
          .parameterSets = unit.encoded.parameterSets,
          .bytes = unit.encoded.bytes,
          .encodingMilliseconds =
              std::chrono::duration<double, std::milli>(now - unit.captured).count(),
          .captureUnixMilliseconds =
              static_cast<double>(HelperWireFormats::dateMilliseconds(captured))};
}

}  // namespace zavo
