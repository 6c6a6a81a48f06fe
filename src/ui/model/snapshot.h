// What the shell tells the interface to show: one value, taken afresh on every refresh, and the
// small values it shares with the rest of the interface. Main thread only; nothing here refers
// back into the shell.
#pragma once

#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "base/clock.h"
#include "base/uuid.h"

namespace zavo {

// A paired phone as the interface shows it.
struct HelperUIPeer {
  Uuid id;
  std::string label;

  // The first group of the upper-case UUID text: how every view names a device in short.
  std::string shortID() const;
  // The label, " · " and the short identifier.
  std::string displayName() const;

  bool operator==(const HelperUIPeer&) const = default;
};

// A display-code pairing request that waits for the user.
struct HelperUIPendingPairing {
  std::string displayCode;
  Uuid deviceID;
  // Approvable while now is strictly before this.
  Date expiresAt;

  std::string shortDeviceID() const;

  bool operator==(const HelperUIPendingPairing&) const = default;
};

// The state of one control listener.
struct HelperUIListenerState {
  struct Ready {
    int port = 0;
    bool operator==(const Ready&) const = default;
  };
  struct Failed {
    std::string message;
    bool operator==(const Failed&) const = default;
  };
  struct Starting {
    bool operator==(const Starting&) const = default;
  };
  struct Stopped {
    bool operator==(const Stopped&) const = default;
  };

  std::variant<Ready, Failed, Starting, Stopped> state = Stopped{};

  static HelperUIListenerState ready(int port) { return {Ready{port}}; }
  static HelperUIListenerState failed(std::string message) { return {Failed{std::move(message)}}; }
  static HelperUIListenerState starting() { return {Starting{}}; }
  static HelperUIListenerState stopped() { return {Stopped{}}; }

  bool operator==(const HelperUIListenerState&) const = default;
};

// The first four follow the system's login-item statuses in order; anything else is `unavailable`.
enum class HelperLoginItemState { disabled, enabled, requiresApproval, notFound, unavailable };

// Whether the user has asked for launch at login.
bool requested(HelperLoginItemState state);
// One line that describes the state.
std::string detail(HelperLoginItemState state);

enum class HelperAppInstallLocation { applications, userApplications, elsewhere, unknown };

bool isValidApplicationLocation(HelperAppInstallLocation location);

// The colour family of a status tile, a chip or the summary card.
enum class HelperUIStatusTone { ready, progress, attention, blocked, neutral, optional };

// The look of one status tile. `symbolName` is a symbol of the glyph table (ui/controls).
struct HelperUIStatusVisual {
  HelperUIStatusTone tone = HelperUIStatusTone::neutral;
  std::string symbolName;

  bool operator==(const HelperUIStatusVisual&) const = default;
};

struct HelperUIVisualState {
  HelperUIStatusVisual localService;
  HelperUIStatusVisual remoteService;
  HelperUIStatusVisual phoneVerification;
  HelperUIStatusVisual pairing;
  HelperUIStatusVisual accessibility;
  HelperUIStatusVisual screenRecording;
  HelperUIStatusVisual receive;
  HelperUIStatusVisual outgoing;
  HelperUIStatusVisual loginItem;
  bool hasPairedPeers = false;

  bool operator==(const HelperUIVisualState&) const = default;
};

// Fill it with designated initialisers; every field that is not optional must be given. Texts are
// shown as they are: those of the shell's own wording are looked up before they are stored.
struct HelperUISnapshot {
  std::string version;
  std::string build;
  // When the snapshot was taken. Every remaining time is measured from it, never from the clock.
  Date now;
  HelperUIListenerState localListener;
  HelperUIListenerState remoteListener;
  // The Tailscale address that `remoteListener` is bound to.
  std::optional<std::string> remoteAddress;
  std::optional<Date> pairingWindowEndsAt;
  std::optional<HelperUIPendingPairing> pending;
  std::optional<std::string> pairingNotice;
  // In the shell's order.
  std::vector<HelperUIPeer> pairedPeers;
  bool accessibilityGranted = false;
  bool screenRecordingGranted = false;
  std::optional<std::string> receiveDirectory;
  bool receiving = false;
  std::optional<std::string> lastReceivedName;
  // Why the receive folder cannot be used; present only when it cannot.
  std::optional<std::string> folderError;
  std::string outgoingStatus;
  std::optional<HelperUIPeer> outgoingRecipient;
  bool hasOutgoingOffer = false;
  bool preparingFile = false;
  std::optional<Uuid> selectedRecipientID;
  bool revoking = false;
  std::set<Uuid> revokingPeerIDs;
  HelperLoginItemState loginItemState = HelperLoginItemState::unavailable;
  std::optional<std::string> loginItemError;
  HelperAppInstallLocation appInstallLocation = HelperAppInstallLocation::unknown;
  // The route of the latest verified request of a device that is still paired, and its time.
  std::optional<std::string> lastVerifiedRoute;
  std::optional<Date> lastVerifiedAt;

  bool operator==(const HelperUISnapshot&) const = default;
};

}  // namespace zavo
