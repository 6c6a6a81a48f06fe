#include "service/session/session_signer.h"

namespace zavo {

SignedHelperMessage HelperSessionSigner::sign(const Uuid& requestID, HelperMessageType type,
                                              Bytes payload) {
  return HelperMessageSigner::sign({.sessionID = sessionID_,
                                    .requestID = requestID,
                                    .counter = ++lastCounter_,
                                    .nonce = nonce_,
                                    .messageType = type,
                                    .payload = std::move(payload)},
                                   key_);
}

}  // namespace zavo
