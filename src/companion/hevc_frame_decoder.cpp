#include "companion/hevc_frame_decoder.h"

#include <string>

#include "companion/hevc_session.h"

namespace zavo {
namespace {

using enum HEVCVideoErrorCase;

HEVCVideoError failureOf(const HEVCSession::Result& result) {
  switch (result.outcome) {
    case HEVCSession::Outcome::unavailable: return {hardwareUnavailable};
    case HEVCSession::Outcome::creationFailed: return {decoderCreationFailed, result.status};
    case HEVCSession::Outcome::noPicture: return {invalidOutput};
    default: return {decodeRejected, result.status};
  }
}

}  // namespace

std::string describe(const HEVCVideoError& error) {
  return std::string(rawValue(error.code)) + " (" + std::to_string(error.status) + ")";
}

void throwError(HEVCVideoError error) { throw Error<HEVCVideoError>(error); }

HEVCFrameDecoder::HEVCFrameDecoder() = default;
HEVCFrameDecoder::~HEVCFrameDecoder() = default;

void HEVCFrameDecoder::reset() {
  session_.reset();
  formatKey_.reset();
}

DecodedVideoFrame HEVCFrameDecoder::decode(const HelperVideoFrame& frame) {
  frame.validate();
  const auto ordered = orderedParameterSets(frame.parameterSets);
  if (!ordered) throwError(HEVCVideoError{invalidParameterSets});
  FormatKey key{frame.width, frame.height, *ordered};
  if (!session_ || formatKey_ != key) {
    reset();
    HEVCSession::Result outcome;
    session_ = HEVCSession::open(*ordered, outcome);
    if (!session_) throwError(failureOf(outcome));
    formatKey_ = std::move(key);
  }
  const Uptime start = currentUptime();
  const auto result = session_->decode(frame.bytes, true);
  if (result.outcome != HEVCSession::Outcome::ok) {
    reset();
    throwError(failureOf(result));
  }
  DecodedPicture picture(result.picture);
  // The parameter sets say what size the picture is; the frame must say the same.
  if (picture.width() != frame.width || picture.height() != frame.height)
    throwError(HEVCVideoError{dimensionMismatch});
  auto image = picture.bgra();
  return {.picture = std::move(picture),
          .image = std::move(image),
          .decodingMilliseconds =
              std::chrono::duration<double, std::milli>(currentUptime() - start).count()};
}

}  // namespace zavo
