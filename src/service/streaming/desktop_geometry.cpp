#include "service/streaming/desktop_geometry.h"

#include <algorithm>
#include <cctype>

namespace zavo {
namespace {

bool equalIgnoringCase(std::string_view a, std::string_view b) {
  return std::ranges::equal(a, b, [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) ==
           std::tolower(static_cast<unsigned char>(y));
  });
}

bool isSide(std::int64_t side) {
  return side >= VideoStreamDesktopGeometry::minimumSide &&
         side <= VideoStreamDesktopGeometry::maximumSide;
}

// The steps that starting and capturing share; nothing when they settle it.
std::optional<bool> commonVerdict(const std::optional<VideoStreamExpectedDesktop>& expected,
                                  const std::optional<VideoStreamDesktopGeometry>& geometry) {
  if (!expected) return true;
  if (!geometry || !geometry->hasActiveTargetDisplay()) return false;
  if (const auto& target = expected->target) {
    if (geometry->targetDisplayID != target->displayID || !geometry->targetDisplayUUID ||
        !equalIgnoringCase(target->uuid, *geometry->targetDisplayUUID))
      return false;
  } else if (geometry->targetDisplayID) {
    return false;
  }
  return std::nullopt;
}

bool matches(const VideoStreamExpectedDesktop& expected, std::int64_t pixelWidth,
             std::int64_t pixelHeight, std::int64_t pointWidth, std::int64_t pointHeight) {
  if (pixelWidth == expected.width && pixelHeight == expected.height) return true;
  return pointWidth == expected.width && pointHeight == expected.height;
}

}  // namespace

bool VideoStreamDesktopGeometry::hasActiveTargetDisplay() const {
  const std::uint32_t streamed = streamedDisplayID();
  return activeDisplayCount >= 1 &&
         activeDisplayCount <= static_cast<std::int64_t>(maximumDisplayCount) && streamed != 0 &&
         pointWidth >= 1 && pointHeight >= 1 && pixelWidth >= 1 && pixelHeight >= 1 &&
         (activeDisplayIDs.empty() ||
          std::ranges::find(activeDisplayIDs, streamed) != activeDisplayIDs.end()) &&
         (!targetDisplayID || (targetDisplayUUID && !targetDisplayUUID->empty()));
}

std::optional<VideoStreamDesktopGeometry> VideoStreamDesktopGeometry::live(
    const std::optional<VideoStreamDesktopTarget>& target, const ScreenCapture& screen) {
  const auto displays = screen.displays();
  if (!displays) return std::nullopt;
  return of(target, *displays);
}

std::optional<VideoStreamDesktopGeometry> VideoStreamDesktopGeometry::of(
    const std::optional<VideoStreamDesktopTarget>& target,
    const std::vector<ScreenDisplay>& displays) {
  if (displays.empty() || displays.size() > maximumDisplayCount) return std::nullopt;
  const auto main = mainDisplay(displays);
  if (!main) return std::nullopt;
  const ScreenDisplay* streamed = &*std::ranges::find(displays, main->id, &ScreenDisplay::id);
  if (target) {
    const auto found = std::ranges::find(displays, target->displayID, &ScreenDisplay::id);
    if (target->displayID == 0 || found == displays.end() ||
        !equalIgnoringCase(found->uuid, target->uuid))
      return std::nullopt;
    streamed = &*found;
  }
  if (!isSide(streamed->pointWidth) || !isSide(streamed->pointHeight) ||
      !isSide(streamed->pixelWidth) || !isSide(streamed->pixelHeight))
    return std::nullopt;
  VideoStreamDesktopGeometry geometry{.activeDisplayCount = std::ssize(displays),
                                      .mainDisplayID = main->id,
                                      .pointWidth = streamed->pointWidth,
                                      .pointHeight = streamed->pointHeight,
                                      .pixelWidth = streamed->pixelWidth,
                                      .pixelHeight = streamed->pixelHeight};
  for (const ScreenDisplay& display : displays) geometry.activeDisplayIDs.push_back(display.id);
  std::ranges::sort(geometry.activeDisplayIDs);
  if (target) {
    geometry.targetDisplayID = streamed->id;
    geometry.targetDisplayUUID = streamed->uuid;
  }
  return geometry;
}

namespace VideoStreamDesktopPolicy {

bool allowsStart(const std::optional<VideoStreamExpectedDesktop>& expected,
                 const std::optional<VideoStreamDesktopGeometry>& geometry) {
  if (const auto verdict = commonVerdict(expected, geometry)) return *verdict;
  return matches(*expected, geometry->pixelWidth, geometry->pixelHeight, geometry->pointWidth,
                 geometry->pointHeight);
}

bool allowsCapture(const std::optional<VideoStreamExpectedDesktop>& expected,
                   const std::optional<VideoStreamDesktopGeometry>& geometry,
                   const VideoStreamDesktopCapture& capture) {
  if (const auto verdict = commonVerdict(expected, geometry)) return *verdict;
  if (capture.displayID != geometry->streamedDisplayID()) return false;
  return matches(*expected, capture.pixelWidth, capture.pixelHeight, capture.pointWidth,
                 capture.pointHeight);
}

bool isStable(const VideoStreamDesktopGeometry& initial,
              const std::optional<VideoStreamDesktopGeometry>& current) {
  if (!current || !current->hasActiveTargetDisplay()) return false;
  if (!initial.targetDisplayID) {
    if (current->activeDisplayCount != initial.activeDisplayCount ||
        current->activeDisplayIDs != initial.activeDisplayIDs ||
        current->mainDisplayID != initial.mainDisplayID || current->targetDisplayID)
      return false;
  } else if (!current->targetDisplayID) {
    return false;
  }
  return current->targetDisplayID == initial.targetDisplayID &&
         current->targetDisplayUUID == initial.targetDisplayUUID &&
         current->pixelWidth == initial.pixelWidth && current->pixelHeight == initial.pixelHeight &&
         current->pointWidth == initial.pointWidth && current->pointHeight == initial.pointHeight;
}

}  // namespace VideoStreamDesktopPolicy

}  // namespace zavo
