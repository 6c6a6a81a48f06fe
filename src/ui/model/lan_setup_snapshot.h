// What the LAN window shows: the networks to choose from, the state of the LAN enhancement, the
// older setup code and the one-time scan invitation. The shell makes it; the window only draws it.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/bytes.h"

namespace zavo {

struct HelperLANSetupOption {
  // The address's own id, which the shell keeps as the choice.
  std::string id;
  std::string title;
  bool operator==(const HelperLANSetupOption&) const = default;
};

struct HelperLANSetupInvitation {
  enum class Phase { unavailable, ready, scannable, awaitingConfirmation, committed };

  Phase phase = Phase::unavailable;
  std::optional<long long> secondsRemaining;
  std::optional<std::string> scanText;
  std::string status;
  bool canStart = false;
  bool canCancel = false;
  bool canRegenerate = false;
  std::optional<std::string> displayCode;
  bool canConfirm = false;

  bool operator==(const HelperLANSetupInvitation&) const = default;
};

struct HelperLANSetupSnapshot {
  std::vector<HelperLANSetupOption> options;
  std::optional<std::string> selectedID;
  // The LAN enhancement is available.
  bool enabled = false;
  bool busy = false;
  std::string status;
  std::optional<std::string> setupText;
  std::optional<Bytes> certificateSHA256;
  bool canRenew = false;
  // Absent while no invitation can be made.
  std::optional<HelperLANSetupInvitation> invitation;

  bool operator==(const HelperLANSetupSnapshot&) const = default;
};

}  // namespace zavo
