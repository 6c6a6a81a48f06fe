// One picture of poll-mode video: an HEVC access unit that decodes by itself. It is validated
// whenever it is written or read.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/error.h"
#include "core/wire/json.h"

namespace zavo {

namespace HelperVideoLimits {

inline constexpr std::int64_t maxEncodedBytes = 393'216;
inline constexpr std::int64_t minBitRate = 500'000;
inline constexpr std::int64_t maxBitRate = 8'000'000;
inline constexpr std::int64_t maxWidth = 1920;
inline constexpr std::int64_t maxHeight = 1080;
inline constexpr std::int64_t maxFPS = 30;
inline constexpr std::int64_t legacyMaxWidth = 1280;
inline constexpr std::int64_t legacyMaxHeight = 720;
inline constexpr std::int64_t legacyMaxFPS = 15;
inline constexpr std::int64_t maxSourceDimension = 32'768;
inline constexpr std::int64_t maxParameterSetBytes = 16'384;
inline constexpr std::int64_t maxParameterSetTotalBytes = 32'768;

}  // namespace HelperVideoLimits

enum class HelperVideoValidationError {
  invalidSequence,
  invalidOutputDimensions,
  invalidSourceDimensions,
  invalidDisplayID,
  invalidParameterSetCount,
  invalidParameterSetSize,
  parameterSetsTooLarge,
  invalidParameterSetType,
  duplicateParameterSetType,
  invalidEncodedByteCount,
  incompleteNALLength,
  zeroLengthNAL,
  nalExceedsAccessUnit,
  referenceDependentPicture,
  missingIDR,
  invalidEncodingMilliseconds,
  invalidCaptureTimestamp,
};

// An English sentence.
std::string describe(HelperVideoValidationError error);

struct HelperVideoFrame {
  std::uint64_t sequence = 0;
  std::int64_t width = 0;
  std::int64_t height = 0;
  std::int64_t sourceWidth = 0;
  std::int64_t sourceHeight = 0;
  std::uint32_t displayID = 0;
  // VPS, SPS and PPS as bare NAL units, in any order.
  std::vector<Bytes> parameterSets;
  // NAL units, each behind a 32-bit length.
  Bytes bytes;
  double encodingMilliseconds = 0;
  double captureUnixMilliseconds = 0;

  // Throws the first `HelperVideoValidationError` that applies.
  void validate() const;

  bool operator==(const HelperVideoFrame&) const = default;

  static constexpr auto jsonFields() {
    using Self = HelperVideoFrame;
    return std::tuple{
        json::Field{"sequence", &Self::sequence},
        json::Field{"width", &Self::width},
        json::Field{"height", &Self::height},
        json::Field{"sourceWidth", &Self::sourceWidth},
        json::Field{"sourceHeight", &Self::sourceHeight},
        json::Field{"displayID", &Self::displayID},
        json::Field{"parameterSets", &Self::parameterSets},
        json::Field{"bytes", &Self::bytes},
        json::Field{"encodingMilliseconds", &Self::encodingMilliseconds},
        json::Field{"captureUnixMilliseconds", &Self::captureUnixMilliseconds},
    };
  }
  static HelperVideoFrame fromJSON(const json::Value& object);
  void toJSON(json::Writer& writer) const;
};

}  // namespace zavo
