// What the display controller needs of the machine: the displays with their usable modes, and
// switching one of them to another mode. Whoever holds it keeps to one thread at a time.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "core/requests/display.h"
#include "platform/displays.h"

namespace zavo {

struct DisplayHardwareDisplay {
  std::uint32_t cgDisplayID = 0;
  // Upper case, 36 characters.
  std::string uuid;
  std::optional<std::string> name;
  bool isMain = false;
  std::optional<HelperDisplayMode> currentMode;
  // The usable ones, and the current mode even when it is not.
  std::vector<HelperDisplayMode> modes;

  bool operator==(const DisplayHardwareDisplay&) const = default;
};

enum class DisplayHardwareError { unavailable, noMatchingMode, setFailed, readbackFailed };

class DisplayHardware {
 public:
  virtual ~DisplayHardware() = default;

  // Throws `unavailable`.
  virtual std::vector<DisplayHardwareDisplay> displays() = 0;
  // Throws `noMatchingMode` or `setFailed`.
  virtual void setMode(std::uint32_t displayID, const HelperDisplayMode& mode) = 0;
  // Throws `readbackFailed`.
  virtual HelperDisplayMode currentMode(std::uint32_t displayID) = 0;
};

// The displays of this machine, through the platform layer.
class SystemDisplayHardware : public DisplayHardware {
 public:
  static constexpr std::size_t maximumDisplays = 16;

  explicit SystemDisplayHardware(Displays& displays) : displays_(displays) {}

  std::vector<DisplayHardwareDisplay> displays() override;
  void setMode(std::uint32_t displayID, const HelperDisplayMode& mode) override;
  HelperDisplayMode currentMode(std::uint32_t displayID) override;

 private:
  std::vector<HelperDisplayMode> modes(std::uint32_t displayID);

  Displays& displays_;
};

// Width, height and pixel sides of 1 to 32,768, and a refresh rate that is finite and from 0 to
// 1,000 hertz.
bool isValidDisplayMode(const HelperDisplayMode& mode);

// Unique, and ascending by width, height, pixel width, pixel height, refresh rate and id.
void sortDisplayModes(std::vector<HelperDisplayMode>& modes);

}  // namespace zavo
