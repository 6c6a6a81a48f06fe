// The displays that are switched on, their modes, and where they sit on the desktop. One owner at
// a time, on any one thread.
//
// A display keeps its id and UUID for as long as it is the same display; no id is 0. Sizes in
// points are pixels divided by the display's scale, which is 1 except on a HiDPI canvas. Bounds
// start at the display's place on the desktop and are its size in points.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"

namespace zavo {

enum class DisplaysError {
  // The displays cannot be read: there is no display server, or it lacks what we need.
  unavailable,
  // No display has that id.
  noSuchDisplay,
  // The display has no mode of that id.
  noSuchMode,
  // The display server refused the change.
  refused,
};

struct DisplayModeInfo {
  std::uint32_t id = 0;
  std::int64_t width = 0;
  std::int64_t height = 0;
  std::int64_t pixelWidth = 0;
  std::int64_t pixelHeight = 0;
  // In hertz.
  double refreshRate = 0;
  // Whether a desktop can be shown in it: not interlaced, and within the largest screen.
  bool usableForDesktop = true;

  bool operator==(const DisplayModeInfo&) const = default;
};

struct DisplayBounds {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;

  bool operator==(const DisplayBounds&) const = default;
};

struct OnlineDisplay {
  std::uint32_t id = 0;
  // Upper case, 36 characters.
  std::string uuid;
  // What the display calls itself, when it says.
  std::optional<std::string> name;
  bool builtIn = false;
  std::optional<DisplayModeInfo> currentMode;
  DisplayBounds bounds;
  bool isMain = false;
  // The display that this one shows the same picture as, or 0.
  std::uint32_t mirrorOf = 0;
  bool active = true;
  std::uint32_t vendor = 0;
  std::uint32_t product = 0;
  std::uint32_t serial = 0;

  bool operator==(const OnlineDisplay&) const = default;
};

class Displays {
 public:
  virtual ~Displays() = default;

  // In the display server's order. Throws `unavailable`.
  virtual std::vector<OnlineDisplay> online() = 0;

  // Every mode that the display offers, in the display server's order, usable or not. Throws
  // `unavailable` or `noSuchDisplay`.
  virtual std::vector<DisplayModeInfo> modes(std::uint32_t displayID) = 0;

  // Switches the display to one of its modes, making the desktop larger first or smaller after as
  // it needs. A refusal leaves the desktop as it was. Throws every case.
  virtual void setMode(std::uint32_t displayID, std::uint32_t modeID) = 0;

  // Moves the display's top left corner to (x, y) on the desktop. Throws `unavailable`,
  // `noSuchDisplay` or `refused`.
  virtual void setOrigin(std::uint32_t displayID, std::int32_t x, std::int32_t y) = 0;
};

}  // namespace zavo
