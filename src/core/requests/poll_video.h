// The payloads of `videoRequest` and `videoResponse`: seeing the screen over the control channel,
// one picture for each request.
#pragma once

#include <cstdint>
#include <optional>

#include "core/requests/video_frame.h"

namespace zavo {

namespace HelperVideoVersion {

inline constexpr std::uint16_t legacy = 1;
inline constexpr std::uint16_t profiles = 2;
inline constexpr std::uint16_t current = profiles;

constexpr bool supportsProfiles(std::optional<std::uint16_t> version) {
  return version >= profiles;
}

}  // namespace HelperVideoVersion

enum class HelperVideoAction { frame, stop };

enum class HelperVideoProfile { standard, enhanced };

struct HelperVideoProfileSettings {
  std::int64_t maxWidth;
  std::int64_t maxHeight;
  std::int64_t framesPerSecond;
  std::int64_t initialBitRate;
};

constexpr HelperVideoProfileSettings settingsOf(HelperVideoProfile profile) {
  using namespace HelperVideoLimits;
  if (profile == HelperVideoProfile::enhanced) return {maxWidth, maxHeight, maxFPS, 6'000'000};
  return {legacyMaxWidth, legacyMaxHeight, legacyMaxFPS, 2'000'000};
}

// Checks nothing: the capture service judges the bit rate.
struct HelperVideoRequest {
  HelperVideoAction action{};
  // The newest frame that the device already has.
  std::optional<std::uint64_t> afterSequence;
  HelperVideoProfile profile = HelperVideoProfile::standard;
  std::int64_t targetBitRate = settingsOf(profile).initialBitRate;

  bool operator==(const HelperVideoRequest&) const = default;

  static HelperVideoRequest fromJSON(const json::Value& object);
  void toJSON(json::Writer& writer) const;
};

enum class HelperVideoStatus {
  frame,
  starting,
  unchanged,
  permissionRequired,
  hardwareUnavailable,
  unavailable,
  stopped,
  invalidRequest,
};

struct HelperVideoResponse {
  HelperVideoStatus status{};
  std::optional<HelperVideoFrame> frame;

  bool operator==(const HelperVideoResponse&) const = default;

  static constexpr auto jsonFields() {
    using Self = HelperVideoResponse;
    return std::tuple{
        json::Field{"status", &Self::status},
        json::Field{"frame", &Self::frame},
    };
  }
};

}  // namespace zavo
