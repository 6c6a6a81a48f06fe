#include "service/session/session_signer.h"

namespace zavo {

SignedHelperMessage HelperSessionSigner::sign(const Uuid& requestID, HelperMessageType type,
                                              Bytes payload) {
  auto message = signAhead(requestID, type, std::move(payload));
  ++lastCounter_;
  return message;
}

bool HelperSessionSigner::adopt(const SignedHelperMessage& message) {
  if (message.counter != lastCounter_ + 1) return false;
  ++lastCounter_;
  return true;
}

SignedHelperMessage HelperSessionSigner::signAhead(const Uuid& requestID, HelperMessageType type,
                                                   Bytes payload) const {
  return HelperMessageSigner::sign({.sessionID = sessionID_,
                                    .requestID = requestID,
                                    .counter = lastCounter_ + 1,
                                    .nonce = nonce_,
                                    .messageType = type,
                                    .payload = std::move(payload)},
                                   key_);
}

}  // namespace zavo
