// The helper's state machine for scan invitations: issue one, accept one claim of it, commit that
// once. Deadlines run on uptime; dates only go into what the device is told.
// Used by one owner at a time, who passes both clocks in.
#pragma once

#include <optional>
#include <string>

#include "core/pairing/invitation_handshake.h"

namespace zavo {

enum class HelperPairingInvitationPhase { idle, awaitingScan, awaitingConfirmation, committed };

enum class HelperPairingInvitationCoordinatorError {
  noOpenInvitation,
  invitationExpired,
  invitationAlreadyClaimed,
  invitationMismatch,
  nonceMismatch,
  connectionMismatch,
  requestMismatch,
  deviceMismatch,
  descriptorMismatch,
  claimExpired,
  noClaim,
  commitMismatch,
  clockWentBackwards,
  invalidClock,
};

struct HelperInvitationClaim {
  Uuid connectionID;
  Uuid requestID;
  HelperIdentity deviceIdentity;
  HelperPairingInvitation invitation;
  HelperInvitationChallenge challenge;
  Uptime monotonicDeadline;

  bool operator==(const HelperInvitationClaim&) const = default;
};

// Every operation that takes `monotonicNow` throws `invalidClock` or `clockWentBackwards` first.
class HelperPairingInvitationCoordinator {
 public:
  using Phase = HelperPairingInvitationPhase;

  static constexpr Seconds scanLifetime = 120s;
  static constexpr Seconds confirmationLifetime = 120s;

  static Uptime systemMonotonicTime() { return currentUptime(); }

  explicit HelperPairingInvitationCoordinator(HelperLANSetupDescriptor descriptor)
      : currentDescriptor_(std::move(descriptor)) {}

  const HelperLANSetupDescriptor& currentDescriptor() const { return currentDescriptor_; }
  Phase phase() const { return state_.phase; }
  // Present exactly while awaiting the scan.
  const std::optional<HelperPairingInvitation>& pendingInvitation() const {
    return state_.pendingInvitation;
  }
  std::optional<Uptime> scanDeadlineMonotonic() const { return state_.scanDeadline; }
  // Present exactly while awaiting the confirmation.
  const std::optional<HelperInvitationClaim>& acceptedClaim() const { return state_.acceptedClaim; }

  // Replaces whatever was open.
  HelperPairingInvitation issue(Uptime monotonicNow, Date wallClockNow, Bytes invitationNonce);

  // The first hello with the right id and nonce wins, and gets the same answer if it is repeated.
  // A wrong hello changes nothing, so it cannot shut the rightful device out.
  HelperInvitationChallenge claim(const HelperInvitationHello& hello, Uuid connectionID,
                                  Uptime monotonicNow, Date wallClockNow,
                                  std::optional<std::string> displayCode = std::nullopt);

  // What `commit` would return at the same time, for the caller to store first.
  HelperInvitationBinding validateClaim(Uuid commitID, std::optional<Uuid> connectionID,
                                        Uptime monotonicNow);
  HelperInvitationBinding commit(Uuid commitID, Uptime monotonicNow);

  // Whether it dropped an invitation or a claim that had lapsed.
  bool expire(Uptime monotonicNow);

  void cancel() { state_ = {}; }
  void close() { cancel(); }

  // Another descriptor drops what was open: its endpoint or its pin would be wrong.
  void updateDescriptor(HelperLANSetupDescriptor descriptor, Uptime monotonicNow);

 private:
  struct State {
    Phase phase{};
    std::optional<HelperPairingInvitation> pendingInvitation;
    std::optional<Uptime> scanDeadline;
    std::optional<HelperInvitationClaim> acceptedClaim;
  };

  void observe(Uptime monotonicNow);
  bool dropIfLapsed(Uptime monotonicNow);
  HelperInvitationChallenge repeatClaim(const HelperInvitationHello& hello, Uuid connectionID,
                                        Uptime monotonicNow);

  HelperLANSetupDescriptor currentDescriptor_;
  State state_;
  std::optional<Uptime> lastObservedMonotonicTime_;
};

}  // namespace zavo
