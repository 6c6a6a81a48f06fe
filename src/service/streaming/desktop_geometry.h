// The desktop a stream shows, and the rules that hold it to what the device expects: a stream of
// another desktop does not start, and a stream whose desktop changes under it ends. Values only;
// `live` reads the displays afresh on every call.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/stream/video_stream_request.h"
#include "platform/screen_capture.h"

namespace zavo {

struct VideoStreamDesktopGeometry {
  static constexpr std::size_t maximumDisplayCount = 64;
  static constexpr int minimumSide = 2;
  static constexpr int maximumSide = 32'768;

  std::int64_t activeDisplayCount = 0;
  std::uint32_t mainDisplayID = 0;
  // Of the streamed display: the target, else the main one.
  std::int64_t pointWidth = 0;
  std::int64_t pointHeight = 0;
  std::int64_t pixelWidth = 0;
  std::int64_t pixelHeight = 0;
  // Ascending.
  std::vector<std::uint32_t> activeDisplayIDs;
  std::optional<std::uint32_t> targetDisplayID;
  std::optional<std::string> targetDisplayUUID;

  std::uint32_t streamedDisplayID() const { return targetDisplayID.value_or(mainDisplayID); }
  bool hasActiveTargetDisplay() const;

  bool operator==(const VideoStreamDesktopGeometry&) const = default;

  // Nothing when the desktop cannot be read, the target is not on it, or a size is out of range.
  static std::optional<VideoStreamDesktopGeometry> live(
      const std::optional<VideoStreamDesktopTarget>& target, const ScreenCapture& screen);
  static std::optional<VideoStreamDesktopGeometry> of(
      const std::optional<VideoStreamDesktopTarget>& target,
      const std::vector<ScreenDisplay>& displays);
};

// What a running capture says of its source.
struct VideoStreamDesktopCapture {
  std::uint32_t displayID = 0;
  std::int64_t pixelWidth = 0;
  std::int64_t pixelHeight = 0;
  std::int64_t pointWidth = 0;
  std::int64_t pointHeight = 0;
};

namespace VideoStreamDesktopPolicy {

bool allowsStart(const std::optional<VideoStreamExpectedDesktop>& expected,
                 const std::optional<VideoStreamDesktopGeometry>& geometry);
bool allowsCapture(const std::optional<VideoStreamExpectedDesktop>& expected,
                   const std::optional<VideoStreamDesktopGeometry>& geometry,
                   const VideoStreamDesktopCapture& capture);
bool isStable(const VideoStreamDesktopGeometry& initial,
              const std::optional<VideoStreamDesktopGeometry>& current);

}  // namespace VideoStreamDesktopPolicy

}  // namespace zavo
