// The authenticated unit of the control protocol. It checks only the form of its fields: the rules
// belong to the signer and to `PairingVerifier`.
#pragma once

#include <cstdint>

#include "core/wire/json.h"
#include "core/wire/vocabulary.h"
#include "crypto/ed25519.h"

namespace zavo {

struct SignedHelperMessage {
  std::uint16_t version = HelperProtocolVersion::current;
  Uuid sessionID;
  Uuid requestID;
  std::uint64_t counter = 0;
  Bytes nonce;
  HelperMessageType messageType{};
  Bytes payload;
  Bytes senderPublicKey;
  Bytes signature;

  // What the signature covers: every other field. The JSON text is never what is signed.
  Bytes canonicalBytes() const;

  // Throws `emptyPayload` if the type needs a payload and there is none.
  void validatePayloadPresence() const;

  bool operator==(const SignedHelperMessage&) const = default;

  static constexpr auto jsonFields() {
    using Self = SignedHelperMessage;
    return std::tuple{json::Field{"version", &Self::version},
                      json::Field{"sessionID", &Self::sessionID},
                      json::Field{"requestID", &Self::requestID},
                      json::Field{"counter", &Self::counter},
                      json::Field{"nonce", &Self::nonce},
                      json::Field{"messageType", &Self::messageType},
                      json::Field{"payload", &Self::payload},
                      json::Field{"senderPublicKey", &Self::senderPublicKey},
                      json::Field{"signature", &Self::signature}};
  }
  static SignedHelperMessage fromJSON(const json::Value& object);
};

namespace HelperCanonicalEncoding {

Bytes bytes(const SignedHelperMessage& message);

}

namespace HelperMessageSigner {

// Fills in the sender's key and the signature. Throws `invalidNonceLength` or `emptyPayload`.
SignedHelperMessage sign(SignedHelperMessage message, const Ed25519PrivateKey& privateKey);

}  // namespace HelperMessageSigner

}  // namespace zavo
