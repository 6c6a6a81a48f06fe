#include "companion/bitrate_controller.h"

#include <algorithm>
#include <cmath>

namespace zavo {
namespace {

std::int64_t clamped(std::int64_t bitRate) {
  return std::clamp(bitRate, VideoBitrateController::minimumBitRate,
                    VideoBitrateController::maximumBitRate);
}

bool isDuration(double milliseconds) { return std::isfinite(milliseconds) && milliseconds >= 0; }

}  // namespace

VideoBitrateController::VideoBitrateController(std::int64_t initialBitRate)
    : currentBitRate_(clamped(initialBitRate)) {}

void VideoBitrateController::record(double roundTripMilliseconds, std::int64_t bytes,
                                    double decodeMilliseconds) {
  if (!isDuration(roundTripMilliseconds) || !isDuration(decodeMilliseconds) || bytes < 1) {
    goodSampleCount_ = 0;
    return;
  }
  if (roundTripMilliseconds > congestedRoundTripMilliseconds ||
      decodeMilliseconds > congestedDecodeMilliseconds) {
    goodSampleCount_ = 0;
    currentBitRate_ = clamped(currentBitRate_ * 4 / 5);
    return;
  }
  if (++goodSampleCount_ == goodSamplesPerStep) {
    goodSampleCount_ = 0;
    currentBitRate_ = clamped(currentBitRate_ + step);
  }
}

}  // namespace zavo
