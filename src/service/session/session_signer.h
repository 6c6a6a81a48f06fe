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

 private:
  Uuid sessionID_;
  Bytes nonce_;
  Ed25519PrivateKey key_;
  std::uint64_t lastCounter_ = 0;
};

}  // namespace zavo
