// The summary card at the top of the home window: one sentence on what the helper is doing and
// what the user should do next. Pure; main thread.
#pragma once

#include <optional>
#include <string>

#include "ui/model/snapshot.h"

namespace zavo {

struct HelperUIStatusSummary {
  std::string title;
  std::string detail;
  HelperUIStatusTone tone = HelperUIStatusTone::neutral;
  std::string symbolName = "circle";
  bool hidden = true;

  // The hidden, empty card.
  static HelperUIStatusSummary empty() { return {}; }

  // `pairingRemaining` is given only while the pairing window is open; `localServiceText` is the
  // local service line, already looked up.
  static HelperUIStatusSummary make(const HelperUISnapshot& snapshot, bool hasPending,
                                    std::optional<long long> pairingRemaining,
                                    const std::string& localServiceText);

  bool operator==(const HelperUIStatusSummary&) const = default;
};

// The nine status tiles. The facts are those the presentation derives first.
HelperUIVisualState makeVisualState(const HelperUISnapshot& snapshot, bool requestActive,
                                    bool windowOpen, const HelperUIStatusVisual& loginItem);

}  // namespace zavo
