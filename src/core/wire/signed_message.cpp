#include "core/wire/signed_message.h"

#include <stdexcept>

#include "core/wire/pairing_challenge.h"
#include "core/wire/protocol_error.h"

namespace zavo {
namespace {

// Keeps a signature made for this protocol from meaning anything in another.
constexpr std::string_view domainSeparationTag = "com.brenquist.ZavoMacHelper.messages.v1";

void appendLengthPrefixed(Bytes& to, ByteView field) {
  if (!std::in_range<std::uint32_t>(field.size()))
    throw std::length_error("field too long to sign");
  appendBigEndian(to, static_cast<std::uint32_t>(field.size()));
  append(to, field);
}

}  // namespace

Bytes SignedHelperMessage::canonicalBytes() const { return HelperCanonicalEncoding::bytes(*this); }

void SignedHelperMessage::validatePayloadPresence() const {
  if (payload.empty() && !allowsEmptyPayload(messageType))
    throwError(HelperProtocolError::EmptyPayload{messageType});
}

SignedHelperMessage SignedHelperMessage::fromJSON(const json::Value& object) {
  if (!fromRawValue<HelperMessageType>(object["messageType"].text()))
    throwError(HelperProtocolError::malformedWireData);
  return json::readFields<SignedHelperMessage>(object);
}

Bytes HelperCanonicalEncoding::bytes(const SignedHelperMessage& message) {
  constexpr std::size_t usualByteCountBesidesPayload = 256;
  Bytes bytes;
  bytes.reserve(message.payload.size() + usualByteCountBesidesPayload);
  appendLengthPrefixed(bytes, asBytes(domainSeparationTag));
  appendBigEndian(bytes, message.version);
  append(bytes, message.sessionID.bytes);
  append(bytes, message.requestID.bytes);
  appendBigEndian(bytes, message.counter);
  appendLengthPrefixed(bytes, message.nonce);
  appendLengthPrefixed(bytes, asBytes(rawValue(message.messageType)));
  appendLengthPrefixed(bytes, message.payload);
  appendLengthPrefixed(bytes, message.senderPublicKey);
  return bytes;
}

SignedHelperMessage HelperMessageSigner::sign(SignedHelperMessage message,
                                              const Ed25519PrivateKey& privateKey) {
  PairingChallenge::validateNonceLength(std::ssize(message.nonce));
  message.validatePayloadPresence();
  message.senderPublicKey = privateKey.publicKey();
  message.signature = privateKey.sign(message.canonicalBytes());
  return message;
}

}  // namespace zavo
