// Signs what the helper sends in one control session, counting from 1. Main thread.
#pragma once

#include <cstdint>

#include "core/wire/pairing_challenge.h"
#include "core/wire/signed_message.h"

namespace zavo {

class HelperSessionSigner {
 public:
  HelperSessionSigner(const PairingChallenge& session, Ed25519PrivateKey key)
      : sessionID_(session.sessionID()), nonce_(session.nonce()), key_(std::move(key)) {}

  // `requestID` is that of the message answered.
  SignedHelperMessage sign(const Uuid& requestID, HelperMessageType type, Bytes payload = {});
  // The message that `sign` would make next, counted only once it is `adopt`ed: a reply made
  // while its request is still being checked, which may never be sent. Ed25519 is deterministic,
  // so an adopted reply is the very one that `sign` would have made then.
  SignedHelperMessage signAhead(const Uuid& requestID, HelperMessageType type, Bytes payload) const;
  // Whether `message`, signed ahead, is still the next; then it counts as signed.
  [[nodiscard]] bool adopt(const SignedHelperMessage& message);

 private:
  Uuid sessionID_;
  Bytes nonce_;
  Ed25519PrivateKey key_;
  std::uint64_t lastCounter_ = 0;
};

}  // namespace zavo
