#include "service/session/health_reporter.h"

namespace zavo {

HelperHealthReport HelperHealthReporter::report(HelperAccessibilityPermission permission,
                                                Date now) const {
  // The versions of what is served; a feature that is not served has none.
  return {.helperIdentity = helperIdentity,
          .serviceVersion = serviceVersion,
          .capabilities = {HelperCapability::fileTransfer, HelperCapability::textInjection},
          .accessibilityPermission = permission,
          .fileDownloadVersion = 1,
          .videoVersion = 2,
          .videoProfilesVersion = 1,
          .videoStreamVersion = streams ? std::optional<std::uint16_t>(1) : std::nullopt,
          .displayControlVersion = 1,
          .canvasControlVersion = 1,
          .tailscaleAddress = tailscaleAddress,
          .reportedAt = now};
}

}  // namespace zavo
