// What the updater publishes to the settings page. Main thread.
#pragma once

#include <optional>
#include <string>

namespace zavo {

struct HelperUpdatePresentation {
  std::string statusText;
  bool canCheck = false;
  bool automaticallyChecks = false;
  bool isAvailable = false;
  std::optional<std::string> lastCheckedText;

  bool operator==(const HelperUpdatePresentation&) const = default;
};

}  // namespace zavo
