#include "core/pairing/pairing_coordinator.h"

#include "base/error.h"
#include "crypto/random.h"

namespace zavo {

PairingChallenge HelperPairingCoordinator::begin(const PairingHello& hello, Date now,
                                                 Seconds lifetime,
                                                 std::optional<std::string> displayCode) {
  pendingChallenge_ = PairingChallenge::generate({
      .sessionID = randomUuid(),
      .helperIdentity = helperIdentity_,
      .deviceIdentity = hello.deviceIdentity,
      .displayCode = std::move(displayCode),
      .expiresAt = dateAfter(now, lifetime),
  });
  return *pendingChallenge_;
}

HelperIdentity HelperPairingCoordinator::confirm(const PairingConfirmation& confirmation,
                                                 Date now) {
  using enum PairingHandshakeError;
  if (!pendingChallenge_) throwError(noPendingChallenge);
  if (confirmation.sessionID() != pendingChallenge_->sessionID()) throwError(sessionMismatch);
  if (confirmation.deviceIdentity() != pendingChallenge_->deviceIdentity())
    throwError(deviceMismatch);
  if (now >= pendingChallenge_->expiresAt()) {
    cancel();
    throwError(expired);
  }
  if (!pendingChallenge_->matchesDisplayCode(confirmation.displayCode()))
    throwError(invalidDisplayCode);
  cancel();
  return confirmation.deviceIdentity();
}

}  // namespace zavo
