// What the helper tells a paired device about itself when asked for its health.
#pragma once

#include <optional>
#include <string>

#include "core/requests/health_report.h"

namespace zavo {

struct HelperHealthReporter {
  HelperIdentity helperIdentity;
  std::string serviceVersion;
  std::optional<std::string> tailscaleAddress;
  bool streams = false;

  HelperHealthReport report(HelperAccessibilityPermission permission, Date now) const;
};

}  // namespace zavo
