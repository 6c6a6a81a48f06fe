// The description of one display that the display probe prints, one array of them per run, and
// that the canvas layer and the canvas client read back. Any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/bytes.h"
#include "platform/displays.h"

namespace zavo {

struct DisplaySnapshot {
  std::string uuid;
  std::uint32_t displayID = 0;
  // Of the current mode, in points and in pixels.
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t pixelWidth = 0;
  std::uint32_t pixelHeight = 0;
  double refreshRate = 0;
  double boundsX = 0;
  double boundsY = 0;
  double boundsWidth = 0;
  double boundsHeight = 0;
  // 1 or 0, as written.
  std::uint32_t main = 0;
  std::uint32_t mirrorOf = 0;
  std::uint32_t active = 0;
  std::uint32_t vendor = 0;
  std::uint32_t product = 0;
  std::uint32_t serial = 0;

  bool operator==(const DisplaySnapshot&) const = default;

  // Nothing for a display without a current mode or a UUID.
  static std::optional<DisplaySnapshot> of(const OnlineDisplay& display);
};

// Callers read no more than this, and the probe prints no more.
inline constexpr std::size_t maximumSnapshotListBytes = 8'192;

// Compact, with the keys in a fixed order. Throws `json::EncodingError` for a value JSON cannot
// hold.
Bytes encodeSnapshots(const std::vector<DisplaySnapshot>& snapshots);

// Nothing unless the document is an array of objects that each have every key with a value of its
// type. Keys are found by name; others are ignored.
std::optional<std::vector<DisplaySnapshot>> decodeSnapshots(ByteView document);

}  // namespace zavo
