#include "service/displays/display_hardware.h"

#include <algorithm>
#include <cmath>

namespace zavo {
namespace {

constexpr std::int64_t maximumSide = 32'768;
constexpr double maximumRefreshRate = 1'000;
constexpr const char* builtInName = "Built-in Display";

HelperDisplayMode wireMode(const DisplayModeInfo& mode) {
  return {.id = mode.id,
          .width = mode.width,
          .height = mode.height,
          .pixelWidth = mode.pixelWidth,
          .pixelHeight = mode.pixelHeight,
          .refreshRate = mode.refreshRate};
}

auto orderOf(const HelperDisplayMode& mode) {
  return std::tuple{mode.width,       mode.height,      mode.pixelWidth,
                    mode.pixelHeight, mode.refreshRate, mode.id};
}

}  // namespace

bool isValidDisplayMode(const HelperDisplayMode& mode) {
  const auto valid = [](std::int64_t side) { return side >= 1 && side <= maximumSide; };
  return valid(mode.width) && valid(mode.height) && valid(mode.pixelWidth) &&
         valid(mode.pixelHeight) && std::isfinite(mode.refreshRate) && mode.refreshRate >= 0 &&
         mode.refreshRate <= maximumRefreshRate;
}

void sortDisplayModes(std::vector<HelperDisplayMode>& modes) {
  std::ranges::sort(modes, {}, [](const HelperDisplayMode& mode) { return orderOf(mode); });
  const auto repeated = std::ranges::unique(modes);
  modes.erase(repeated.begin(), repeated.end());
}

std::vector<HelperDisplayMode> SystemDisplayHardware::modes(std::uint32_t displayID) {
  std::vector<HelperDisplayMode> usable;
  for (const DisplayModeInfo& mode : displays_.modes(displayID))
    if (mode.usableForDesktop && isValidDisplayMode(wireMode(mode)))
      usable.push_back(wireMode(mode));
  sortDisplayModes(usable);
  return usable;
}

std::vector<DisplayHardwareDisplay> SystemDisplayHardware::displays() {
  std::vector<OnlineDisplay> online;
  try {
    online = displays_.online();
  } catch (const Error<DisplaysError>&) {
    throwError(DisplayHardwareError::unavailable);
  }
  if (online.empty()) throwError(DisplayHardwareError::unavailable);
  if (online.size() > maximumDisplays) online.resize(maximumDisplays);

  std::vector<DisplayHardwareDisplay> displays;
  for (const OnlineDisplay& display : online) {
    if (display.uuid.empty() || !display.currentMode) continue;
    DisplayHardwareDisplay entry{
        .cgDisplayID = display.id,
        .uuid = display.uuid,
        .name = display.name,
        .isMain = display.isMain,
        .currentMode = wireMode(*display.currentMode),
    };
    if (!entry.name && display.builtIn) entry.name = builtInName;
    try {
      entry.modes = modes(display.id);
    } catch (const Error<DisplaysError>&) {
      continue;
    }
    if (std::ranges::find(entry.modes, *entry.currentMode) == entry.modes.end())
      entry.modes.push_back(*entry.currentMode);
    displays.push_back(std::move(entry));
  }
  return displays;
}

void SystemDisplayHardware::setMode(std::uint32_t displayID, const HelperDisplayMode& mode) {
  std::optional<std::uint32_t> chosen;
  try {
    for (const DisplayModeInfo& offered : displays_.modes(displayID))
      if (wireMode(offered) == mode) {
        chosen = offered.id;
        break;
      }
  } catch (const Error<DisplaysError>&) {
  }
  if (!chosen) throwError(DisplayHardwareError::noMatchingMode);
  try {
    displays_.setMode(displayID, *chosen);
  } catch (const Error<DisplaysError>&) {
    throwError(DisplayHardwareError::setFailed);
  }
}

HelperDisplayMode SystemDisplayHardware::currentMode(std::uint32_t displayID) {
  try {
    for (const OnlineDisplay& display : displays_.online())
      if (display.id == displayID && display.currentMode) return wireMode(*display.currentMode);
  } catch (const Error<DisplaysError>&) {
  }
  throwError(DisplayHardwareError::readbackFailed);
}

}  // namespace zavo
