// Serves the display requests of paired devices: lists the displays with their usable modes as a
// catalogue, and switches one display to one of them. A catalogue carries a generation, a digest
// of its content, and a switch is made only for a device that names the catalogue it chose from.
//
// Any thread: one lock serialises every call.
#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include "core/requests/display.h"
#include "service/displays/display_hardware.h"

namespace zavo {

class MacDisplayController {
 public:
  static constexpr std::size_t maximumCatalogDisplays = 16;
  static constexpr std::size_t maximumCatalogModes = 128;

  explicit MacDisplayController(std::unique_ptr<DisplayHardware> hardware);

  HelperDisplayResponse handle(const HelperDisplayRequest& request);

 private:
  HelperDisplayResponse list();
  HelperDisplayResponse apply(const HelperDisplayRequest& request);

  std::unique_ptr<DisplayHardware> hardware_;
  std::mutex lock_;
};

namespace DisplayValidation {
// Whether an apply request's own fields are well formed.
bool hasValidApplyFields(const HelperDisplayRequest& request);
}  // namespace DisplayValidation

HelperDisplayCatalog makeDisplayCatalog(const std::vector<DisplayHardwareDisplay>& displays);

// 64 lower-case hexadecimal digits.
std::string displayCatalogGeneration(const std::vector<HelperDisplay>& displays);

}  // namespace zavo
