#include "service/displays/mac_display_controller.h"

#include <algorithm>
#include <map>

#include "core/wire/json.h"
#include "crypto/digest.h"

namespace zavo {
namespace {

constexpr std::size_t maximumGenerationLength = 128;
constexpr std::size_t maximumDisplayIDLength = 64;
constexpr std::string_view catalogTag = "ZavoMacHelper.DisplayCatalog.v1";

HelperDisplayResponse respond(HelperDisplayStatus status,
                              std::optional<HelperDisplayCatalog> catalog = std::nullopt) {
  return {.status = status, .catalog = std::move(catalog)};
}

std::string trimmed(std::string_view text) {
  constexpr std::string_view space = " \t\n\r\v\f";
  const auto first = text.find_first_not_of(space);
  if (first == std::string_view::npos) return {};
  return std::string(text.substr(first, text.find_last_not_of(space) - first + 1));
}

std::vector<HelperDisplayMode> catalogModes(const DisplayHardwareDisplay& display) {
  const HelperDisplayMode& current = *display.currentMode;
  std::vector<HelperDisplayMode> modes;
  std::ranges::copy_if(display.modes, std::back_inserter(modes), isValidDisplayMode);
  modes.push_back(current);
  sortDisplayModes(modes);
  if (modes.size() > MacDisplayController::maximumCatalogModes) {
    modes.resize(MacDisplayController::maximumCatalogModes);
    if (std::ranges::find(modes, current) == modes.end()) {
      modes.back() = current;
      sortDisplayModes(modes);
    }
  }
  return modes;
}

}  // namespace

std::string displayCatalogGeneration(const std::vector<HelperDisplay>& displays) {
  try {
    Bytes hashed = toBytes(catalogTag);
    append(hashed, json::encode(displays));
    return hexText(sha256(hashed));
  } catch (const json::EncodingError&) {
    return std::string(64, '0');
  }
}

HelperDisplayCatalog makeDisplayCatalog(const std::vector<DisplayHardwareDisplay>& hardware) {
  std::map<std::string, int> sightings;
  for (const auto& display : hardware) ++sightings[display.uuid];

  std::vector<HelperDisplay> displays;
  for (const auto& display : hardware) {
    if (sightings[display.uuid] > 1 || !display.currentMode ||
        !isValidDisplayMode(*display.currentMode))
      continue;
    std::string name = trimmed(display.name.value_or(""));
    if (name.empty()) name = "Display " + display.uuid.substr(0, 8);
    displays.push_back(HelperDisplay{.id = display.uuid,
                                     .name = std::move(name),
                                     .vncDisplayID = display.cgDisplayID,
                                     .isMain = display.isMain,
                                     .currentMode = *display.currentMode,
                                     .modes = catalogModes(display)});
  }
  std::ranges::sort(displays, {}, &HelperDisplay::id);
  if (displays.size() > MacDisplayController::maximumCatalogDisplays)
    displays.resize(MacDisplayController::maximumCatalogDisplays);
  return {.generation = displayCatalogGeneration(displays), .displays = std::move(displays)};
}

bool DisplayValidation::hasValidApplyFields(const HelperDisplayRequest& request) {
  return request.generation && !request.generation->empty() &&
         request.generation->size() <= maximumGenerationLength && request.displayID &&
         !request.displayID->empty() && request.displayID->size() <= maximumDisplayIDLength &&
         Uuid::parse(*request.displayID) && request.mode && isValidDisplayMode(*request.mode);
}

MacDisplayController::MacDisplayController(std::unique_ptr<DisplayHardware> hardware)
    : hardware_(std::move(hardware)) {}

HelperDisplayResponse MacDisplayController::handle(const HelperDisplayRequest& request) {
  const std::lock_guard guard(lock_);
  if (request.version != HelperDisplayRequest::currentVersion)
    return respond(HelperDisplayStatus::failed);
  switch (request.operation) {
    case HelperDisplayRequest::Operation::list: return list();
    case HelperDisplayRequest::Operation::apply: return apply(request);
  }
  return respond(HelperDisplayStatus::failed);
}

HelperDisplayResponse MacDisplayController::list() {
  const auto displays = unlessItFails([&] { return hardware_->displays(); });
  if (!displays || displays->empty()) return respond(HelperDisplayStatus::unavailable);
  return respond(HelperDisplayStatus::listed, makeDisplayCatalog(*displays));
}

HelperDisplayResponse MacDisplayController::apply(const HelperDisplayRequest& request) {
  if (!DisplayValidation::hasValidApplyFields(request)) return respond(HelperDisplayStatus::failed);
  const auto displays = unlessItFails([&] { return hardware_->displays(); });
  if (!displays) return respond(HelperDisplayStatus::unavailable);
  HelperDisplayCatalog catalog = makeDisplayCatalog(*displays);
  if (catalog.generation != *request.generation)
    return respond(HelperDisplayStatus::stale, std::move(catalog));

  const auto named = [&](const DisplayHardwareDisplay& display) {
    return display.uuid == *request.displayID;
  };
  if (std::ranges::count_if(*displays, named) != 1)
    return respond(HelperDisplayStatus::unavailable);
  const DisplayHardwareDisplay& target = *std::ranges::find_if(*displays, named);
  if (!target.currentMode || !isValidDisplayMode(*target.currentMode))
    return respond(HelperDisplayStatus::unavailable);

  const HelperDisplayMode& wanted = *request.mode;
  const bool offered = std::ranges::any_of(target.modes, [&](const HelperDisplayMode& mode) {
    return isValidDisplayMode(mode) && mode == wanted;
  });
  if (!offered) return respond(HelperDisplayStatus::failed);
  try {
    hardware_->setMode(target.cgDisplayID, wanted);
    if (hardware_->currentMode(target.cgDisplayID) != wanted)
      return respond(HelperDisplayStatus::failed);
  } catch (const Error<DisplayHardwareError>&) {
    return respond(HelperDisplayStatus::failed);
  }

  const auto after = unlessItFails([&] { return hardware_->displays(); });
  if (!after) return respond(HelperDisplayStatus::failed);
  HelperDisplayCatalog updated = makeDisplayCatalog(*after);
  const bool shown = std::ranges::any_of(updated.displays, [&](const HelperDisplay& display) {
    return display.id == *request.displayID && display.currentMode == wanted;
  });
  return respond(shown ? HelperDisplayStatus::applied : HelperDisplayStatus::failed,
                 std::move(updated));
}

}  // namespace zavo
