// The payload of a `videoStreamRequest`: the picture a device asks to be streamed. It validates
// itself when made and when read, throwing `invalidRequest`.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/stream/negotiation_error.h"
#include "core/wire/json.h"

namespace zavo {

enum class VideoStreamResolution { p1080, p1440, p2160, p2880 };

// Travels as the number of frames per second.
enum class VideoStreamFrameRate { fps30, fps60, fps120 };

struct VideoStreamBox {
  std::int64_t width;
  std::int64_t height;
};

// The largest picture of each resolution; the stream fits the screen into it.
constexpr VideoStreamBox boxOf(VideoStreamResolution resolution) {
  switch (resolution) {
    case VideoStreamResolution::p1080: return {1920, 1080};
    case VideoStreamResolution::p1440: return {2560, 1440};
    case VideoStreamResolution::p2160: return {3840, 2160};
    case VideoStreamResolution::p2880: return {5120, 2880};
  }
  return {0, 0};
}

constexpr int framesPerSecondOf(VideoStreamFrameRate rate) {
  switch (rate) {
    case VideoStreamFrameRate::fps30: return 30;
    case VideoStreamFrameRate::fps60: return 60;
    case VideoStreamFrameRate::fps120: return 120;
  }
  return 0;
}

std::optional<VideoStreamFrameRate> frameRateOf(std::int64_t framesPerSecond);

// One display the device wants to see. The UUID text is kept as the device wrote it.
struct VideoStreamDesktopTarget {
  std::uint32_t displayID = 0;
  std::string uuid;

  bool operator==(const VideoStreamDesktopTarget&) const = default;

  static constexpr auto jsonFields() {
    using Self = VideoStreamDesktopTarget;
    return std::tuple{json::Field{"displayID", &Self::displayID}, json::Field{"uuid", &Self::uuid}};
  }
};

// The desktop the device expects: a stream of any other does not start.
struct VideoStreamExpectedDesktop {
  std::int64_t width = 0;
  std::int64_t height = 0;
  std::optional<VideoStreamDesktopTarget> target;

  bool operator==(const VideoStreamExpectedDesktop&) const = default;

  static constexpr auto jsonFields() {
    using Self = VideoStreamExpectedDesktop;
    return std::tuple{json::Field{"width", &Self::width}, json::Field{"height", &Self::height},
                      json::Field{"target", &Self::target}};
  }
};

class VideoStreamRequest {
 public:
  static constexpr std::uint16_t currentVersion = 1;
  static constexpr std::int64_t minimumBitRate = 500'000;
  static constexpr std::int64_t maximumBitRate = 100'000'000;
  static constexpr std::int64_t minimumNonceByteCount = 16;
  static constexpr std::int64_t maximumNonceByteCount = 64;
  static constexpr std::int64_t minimumDesktopSide = 2;
  static constexpr std::int64_t maximumDesktopSide = 32'768;

  struct Fields {
    std::uint16_t version = currentVersion;
    VideoStreamResolution resolution{};
    VideoStreamFrameRate frameRate{};
    std::int64_t targetBitRate = 0;
    Bytes nonce;
    std::optional<VideoStreamExpectedDesktop> expectedDesktop;

    bool operator==(const Fields&) const = default;
  };

  // Throws `invalidRequest`.
  explicit VideoStreamRequest(Fields fields);

  const Fields& fields() const { return fields_; }
  std::uint16_t version() const { return fields_.version; }
  VideoStreamResolution resolution() const { return fields_.resolution; }
  VideoStreamFrameRate frameRate() const { return fields_.frameRate; }
  std::int64_t targetBitRate() const { return fields_.targetBitRate; }
  const Bytes& nonce() const { return fields_.nonce; }
  const std::optional<VideoStreamExpectedDesktop>& expectedDesktop() const {
    return fields_.expectedDesktop;
  }

  bool operator==(const VideoStreamRequest&) const = default;

  static VideoStreamRequest fromJSON(const json::Value& object);
  void toJSON(json::Writer& writer) const;

 private:
  Fields fields_;
};

}  // namespace zavo
