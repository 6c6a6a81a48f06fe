// Seeing the screen: the displays there are, and a stream of pictures of one of them that wakes
// only when something on it has changed.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/clock.h"
#include "base/error.h"

namespace zavo {

// One display that is switched on. The id and UUID stay the same while the display does.
struct ScreenDisplay {
  std::uint32_t id = 0;
  std::string uuid;
  bool isMain = false;
  // Its place on the desktop and its size, in pixels and in points.
  int x = 0;
  int y = 0;
  int pixelWidth = 0;
  int pixelHeight = 0;
  int pointWidth = 0;
  int pointHeight = 0;

  bool operator==(const ScreenDisplay&) const = default;
};

enum class ScreenCaptureError {
  // The Screen Recording permission is missing.
  permissionDenied,
  // No such display is switched on.
  displayUnavailable,
  // The display changed its size or place, or went away.
  displayChanged,
  captureFailed,
};

// One picture, 32-bit BGRA with the alpha byte unspecified, in rows of `stride` bytes. It stays
// valid until the next grab.
struct ScreenPicture {
  const std::uint8_t* pixels = nullptr;
  int width = 0;
  int height = 0;
  int stride = 0;
  Uptime time;
};

// Pictures of one display. One thread, except `interrupt`.
class ScreenCaptureStream {
 public:
  virtual ~ScreenCaptureStream() = default;

  virtual const ScreenDisplay& display() const = 0;

  // Waits until the display shows something new, `deadline` passes or `interrupt` is called, and
  // returns how many changes it saw. Throws `displayChanged` or `captureFailed`.
  virtual int waitForChanges(Uptime deadline) = 0;

  // What the display shows now. Throws `displayChanged` or `captureFailed`.
  virtual ScreenPicture grab() = 0;

  // Ends the current or next wait early. Any thread.
  virtual void interrupt() = 0;
};

// Any thread.
class ScreenCapture {
 public:
  virtual ~ScreenCapture() = default;

  // Nothing when the desktop cannot be read.
  virtual std::optional<std::vector<ScreenDisplay>> displays() const = 0;

  // A stream of the display with `displayID`, or of the main one for 0. Throws
  // `ScreenCaptureError`, `permissionDenied` before anything is read.
  virtual std::unique_ptr<ScreenCaptureStream> open(std::uint32_t displayID) const = 0;
};

// The display that a stream shows when it names none, if it is there.
inline std::optional<ScreenDisplay> mainDisplay(const std::vector<ScreenDisplay>& displays) {
  for (const ScreenDisplay& display : displays)
    if (display.isMain) return display;
  return std::nullopt;
}

}  // namespace zavo
