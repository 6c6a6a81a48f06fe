// What the canvas controller needs of the machine: something that makes a canvas, and the canvas
// once made. Both block their caller; whoever holds them keeps to one thread at a time.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "base/error.h"
#include "core/requests/canvas.h"
#include "core/wire/identity.h"

namespace zavo {

// The canvas as its agent last reported it.
struct CanvasHardwareState {
  std::string displayUUID;
  // The display's id, which the companion also uses for screen sharing.
  std::uint32_t vncDisplayID = 0;
  std::int64_t logicalWidth = 0;
  std::int64_t logicalHeight = 0;
  std::int64_t pixelWidth = 0;
  std::int64_t pixelHeight = 0;
  bool hiDPI = false;

  bool operator==(const CanvasHardwareState&) const = default;
};

// Other failures, such as an agent that cannot be started, pass through as they are.
enum class CanvasHardwareError { unavailable, busy, invalidGeometry, readbackMismatch, failed };

class CanvasHardwareDisplay {
 public:
  virtual ~CanvasHardwareDisplay() = default;

  virtual CanvasHardwareState readState() = 0;
  virtual CanvasHardwareState resize(const HelperCanvasSize& size) = 0;
  // Returns once the display has gone from the desktop.
  virtual void release() = 0;

  // Where the display can tell, `lost` runs on the main queue when the display has gone by itself,
  // as when its agent dies, and it may destroy the display. It never runs after a release.
  virtual void whenLost(std::function<void()> lost) { (void)lost; }
};

class CanvasVirtualHardware {
 public:
  struct Created {
    std::unique_ptr<CanvasHardwareDisplay> display;
    CanvasHardwareState state;
  };

  virtual ~CanvasVirtualHardware() = default;

  virtual Created create(const HelperIdentity& owner, const HelperCanvasSize& size) = 0;
};

}  // namespace zavo
