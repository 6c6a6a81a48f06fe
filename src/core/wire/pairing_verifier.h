// Checks the signed messages that one side of one session receives, and refuses replays.
// Used by one owner at a time. It cannot be copied: a copy would accept each message once more.
#pragma once

#include <cstdint>
#include <optional>

#include "core/wire/pairing_challenge.h"
#include "core/wire/signed_message.h"

namespace zavo {

enum class PairingRole { helper, device };

class PairingVerifier {
 public:
  struct Session {
    Uuid sessionID;
    Bytes nonce;
    HelperIdentity localIdentity;
    HelperIdentity remoteIdentity;
    Date expiresAt;
  };

  // Throws `invalidNonceLength`.
  explicit PairingVerifier(Session session);
  // `role` is the side that the verifier's owner takes.
  PairingVerifier(const PairingChallenge& challenge, PairingRole role);
  PairingVerifier(PairingVerifier&&) = default;
  PairingVerifier& operator=(PairingVerifier&&) = default;

  const Uuid& sessionID() const { return session_.sessionID; }
  const Bytes& sessionNonce() const { return session_.nonce; }
  const HelperIdentity& localIdentity() const { return session_.localIdentity; }
  const HelperIdentity& remoteIdentity() const { return session_.remoteIdentity; }
  Date expiresAt() const { return session_.expiresAt; }
  std::optional<std::uint64_t> lastAcceptedCounter() const { return lastAcceptedCounter_; }

  // Throws a `HelperProtocolError` and then changes nothing. The request id and the message type
  // are the owner's to judge.
  void verify(const SignedHelperMessage& message, Date now);

 private:
  Session session_;
  std::optional<std::uint64_t> lastAcceptedCounter_;
};

}  // namespace zavo
