// The launch-at-login row of the settings page: where the application lies, and what the row shows
// for that place, the login item's state and the last failed change. Pure; main thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/model/snapshot.h"

namespace zavo {

struct HelperLoginItemPresentation {
  std::string detail;
  bool showsRecheck = false;
  bool showsSettings = false;
  bool toggleEnabled = false;
  HelperUIStatusTone tone = HelperUIStatusTone::neutral;
  std::string symbolName;

  bool operator==(const HelperLoginItemPresentation&) const = default;
};

// The components of `path` with a leading "~" taken as `home`, empty and "." components dropped and
// ".." resolved; an empty list for an empty path.
std::vector<std::string> standardizedComponents(std::string_view path, std::string_view home);

// Strictly inside `base`, compared component by component and case-sensitively.
bool isDescendant(std::string_view path, std::string_view base, std::string_view home = {});

// Besides the two "Applications" folders, this platform's own places count: /usr and /opt are where
// packages install programs for everyone, and ~/.local is where a user installs them.
HelperAppInstallLocation classifyInstallLocation(std::optional<std::string_view> bundlePath,
                                                 std::string_view homeDirectory);

// An error text that is present and not empty overrides the rest.
HelperLoginItemPresentation loginItemPresentation(HelperLoginItemState state,
                                                  HelperAppInstallLocation location,
                                                  const std::optional<std::string>& error);

}  // namespace zavo
