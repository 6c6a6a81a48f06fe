#include "core/pairing/pairing_messages.h"

#include "core/wire/pairing_challenge.h"
#include "core/wire/protocol_error.h"

namespace zavo {

PairingConfirmation::PairingConfirmation(Uuid sessionID, HelperIdentity deviceIdentity,
                                         std::string displayCode)
    : sessionID_(sessionID),
      deviceIdentity_(std::move(deviceIdentity)),
      displayCode_(std::move(displayCode)) {
  if (!PairingChallenge::isValidDisplayCode(displayCode_))
    throwError(HelperProtocolError::invalidDisplayCode);
}

}  // namespace zavo
