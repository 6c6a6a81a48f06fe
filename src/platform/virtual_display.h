// Extra displays that this program adds to the desktop. One owner at a time, on any one thread.
//
// A virtual display lasts exactly as long as its object, and never longer than the process that
// made it: one left behind by a process that died is removed by the next user of this facility.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "base/error.h"

namespace zavo {

enum class VirtualDisplayError {
  // There is no display server, or it cannot take another display.
  unavailable,
  // The display server refused the display or its mode.
  refused,
};

// What the display says of itself, to whoever lists the displays.
struct VirtualDisplayDescriptor {
  std::string name;
  std::uint32_t vendor = 0;
  std::uint32_t product = 0;
  std::uint32_t serial = 0;
  // Gives the display its size in millimetres in every mode; 0 leaves it unsaid.
  double pixelsPerInch = 0;
};

// One mode of the given size in points; HiDPI doubles the pixels of each side.
struct VirtualDisplaySettings {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool hiDPI = false;
  double refreshRate = 60;
};

class VirtualDisplay {
 public:
  // Removes the display and gives the desktop back its size.
  virtual ~VirtualDisplay() = default;

  // Its id among the displays; never 0.
  virtual std::uint32_t displayID() const = 0;

  // Shows the display in exactly this one mode. Throws `Error<VirtualDisplayError>`; after a
  // refusal the display keeps its earlier mode.
  virtual void apply(const VirtualDisplaySettings& settings) = 0;
};

class VirtualDisplays {
 public:
  virtual ~VirtualDisplays() = default;

  // Why no display can be added now, or nothing when one can.
  virtual std::optional<std::string> unavailableReason() = 0;

  // A display that is not shown until it is given settings. Throws `Error<VirtualDisplayError>`.
  virtual std::unique_ptr<VirtualDisplay> create(const VirtualDisplayDescriptor& descriptor) = 0;
};

}  // namespace zavo
