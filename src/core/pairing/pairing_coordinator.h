// The helper's side of a handshake in which the device sends the typed display code back. It holds
// one pending challenge and does not limit attempts. Used by one owner at a time.
#pragma once

#include <optional>
#include <string>

#include "core/pairing/pairing_messages.h"
#include "core/wire/pairing_challenge.h"

namespace zavo {

enum class PairingHandshakeError {
  noPendingChallenge,
  sessionMismatch,
  deviceMismatch,
  expired,
  invalidDisplayCode,
};

class HelperPairingCoordinator {
 public:
  explicit HelperPairingCoordinator(HelperIdentity helperIdentity)
      : helperIdentity_(std::move(helperIdentity)) {}

  const HelperIdentity& helperIdentity() const { return helperIdentity_; }
  const std::optional<PairingChallenge>& pendingChallenge() const { return pendingChallenge_; }

  // Replaces any pending challenge, unless a given code is refused with `invalidDisplayCode`.
  PairingChallenge begin(const PairingHello& hello, Date now, Seconds lifetime,
                         std::optional<std::string> displayCode = std::nullopt);

  // Returns the device to pair, or throws a `PairingHandshakeError`. Of the refusals only `expired`
  // drops the challenge, so a mistyped code can be corrected.
  HelperIdentity confirm(const PairingConfirmation& confirmation, Date now);

  void cancel() { pendingChallenge_.reset(); }

 private:
  HelperIdentity helperIdentity_;
  std::optional<PairingChallenge> pendingChallenge_;
};

}  // namespace zavo
