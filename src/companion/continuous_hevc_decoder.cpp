#include "companion/continuous_hevc_decoder.h"

#include <string>

#include "companion/hevc_session.h"

namespace zavo {
namespace {

using enum ContinuousHEVCDecodeErrorCase;

constexpr std::uint64_t largestAllowed = std::uint64_t{1} << 63;
constexpr std::size_t largestParameterSet = 16'384;
constexpr std::size_t largestParameterSetTotal = 32'768;

bool isSide(int side, int maximum) { return side >= 2 && side <= maximum && side % 2 == 0; }

ContinuousHEVCDecodeError failureOf(const HEVCSession::Result& result) {
  switch (result.outcome) {
    case HEVCSession::Outcome::unavailable: return {hardwareUnavailable};
    case HEVCSession::Outcome::creationFailed: return {decoderCreationFailed, result.status};
    case HEVCSession::Outcome::noPicture: return {decodeTimedOut};
    default: return {decodeRejected, result.status};
  }
}

}  // namespace

std::string describe(const ContinuousHEVCDecodeError& error) {
  return std::string(rawValue(error.code)) + " (" + std::to_string(error.status) + ")";
}

void throwError(ContinuousHEVCDecodeError error) { throw Error<ContinuousHEVCDecodeError>(error); }

ContinuousHEVCDecoder::ContinuousHEVCDecoder() = default;
ContinuousHEVCDecoder::~ContinuousHEVCDecoder() = default;

void ContinuousHEVCDecoder::markLost() {
  needsKeyframe_ = true;
  key_.reset();
  session_.reset();
}

void ContinuousHEVCDecoder::resetGeneration() {
  markLost();
  lastSequence_ = 0;
  firstTimestamp_.reset();
  lastTimestamp_.reset();
}

ContinuousDecodedFrame ContinuousHEVCDecoder::decode(const ContinuousHEVCAccessUnit& unit) {
  if (lastSequence_ >= unit.sequence) throwError(ContinuousHEVCDecodeError{staleFrame});
  try {
    return decodeChecked(unit);
  } catch (const Error<ContinuousHEVCDecodeError>&) {
    markLost();
    throw;
  }
}

ContinuousDecodedFrame ContinuousHEVCDecoder::decodeChecked(const ContinuousHEVCAccessUnit& unit) {
  const auto invalid = [] { throwError(ContinuousHEVCDecodeError{invalidFrame}); };
  if (unit.sequence >= largestAllowed || !isSide(unit.width, maximumWidth) ||
      !isSide(unit.height, maximumHeight) ||
      (unit.framesPerSecond != 30 && unit.framesPerSecond != 60 && unit.framesPerSecond != 120))
    invalid();
  const bool keyframe = unlessItFails([&] {
                          return ContinuousHEVCNALInspector::containsIDR(unit.bytes);
                        }).value_or(!unit.keyframe);
  if (keyframe != unit.keyframe) invalid();
  if (!keyframe) {
    if (!unit.parameterSets.empty()) invalid();
    if (needsKeyframe_ || unit.sequence != lastSequence_ + 1 || !key_ ||
        key_->width != unit.width || key_->height != unit.height ||
        key_->framesPerSecond != unit.framesPerSecond)
      throwError(ContinuousHEVCDecodeError{keyframeRequired});
  }
  const std::uint64_t origin = firstTimestamp_.value_or(unit.timestampMicroseconds);
  if (unit.timestampMicroseconds >= largestAllowed ||
      (lastTimestamp_ && unit.timestampMicroseconds <= *lastTimestamp_) ||
      unit.timestampMicroseconds < origin)
    invalid();
  if (keyframe) configure(unit);
  if (!session_) throwError(ContinuousHEVCDecodeError{keyframeRequired});

  const auto result = session_->decode(unit.bytes, keyframe);
  if (result.outcome != HEVCSession::Outcome::ok) throwError(failureOf(result));
  DecodedPicture picture(result.picture);
  if (picture.width() != unit.width || picture.height() != unit.height) invalid();

  lastSequence_ = unit.sequence;
  firstTimestamp_ = origin;
  lastTimestamp_ = unit.timestampMicroseconds;
  needsKeyframe_ = false;
  return {unit.sequence, std::move(picture), unit.timestampMicroseconds - origin};
}

void ContinuousHEVCDecoder::configure(const ContinuousHEVCAccessUnit& unit) {
  std::size_t total = 0;
  for (const Bytes& set : unit.parameterSets) {
    if (set.size() < 2 || set.size() > largestParameterSet)
      throwError(ContinuousHEVCDecodeError{invalidFrame});
    total += set.size();
  }
  const auto ordered = orderedParameterSets(unit.parameterSets);
  if (!ordered || total > largestParameterSetTotal)
    throwError(ContinuousHEVCDecodeError{invalidFrame});
  FormatKey key{unit.width, unit.height, unit.framesPerSecond, *ordered};
  if (key_ == key && session_) return;
  HEVCSession::Result outcome;
  auto session = HEVCSession::open(*ordered, outcome);
  if (!session) throwError(failureOf(outcome));
  session_ = std::move(session);
  key_ = std::move(key);
}

}  // namespace zavo
