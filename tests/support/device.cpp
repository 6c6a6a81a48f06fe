#include "support/device.h"

#include "crypto/random.h"

namespace zavo {

SignedHelperMessage Device::sign(HelperMessageType type, Bytes payload,
                                 std::optional<Uuid> requestID) {
  return HelperMessageSigner::sign({.sessionID = session->sessionID(),
                                    .requestID = requestID.value_or(randomUuid()),
                                    .counter = ++counter,
                                    .nonce = session->nonce(),
                                    .messageType = type,
                                    .payload = std::move(payload)},
                                   key);
}

}  // namespace zavo
