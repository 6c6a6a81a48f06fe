#include "support/samples.h"

#include <numeric>
#include <stdexcept>

#include "core/control/envelope_codec.h"

namespace zavo::sample {

Bytes counting(std::size_t count, std::uint8_t first) {
  Bytes bytes(count);
  std::iota(bytes.begin(), bytes.end(), first);
  return bytes;
}

Uuid uuid(std::uint8_t byte) { return Uuid::fromLeadingBytes(Bytes(16, byte)); }

Ed25519PrivateKey helperKey() { return deviceKey(0); }

HelperIdentity helper() {
  return {*Uuid::parse("56475aa7-5463-474c-0285-df5dbf2bcab7"), helperKey().publicKey()};
}

Ed25519PrivateKey deviceKey(std::uint8_t number) {
  return *Ed25519PrivateKey::fromSeed(counting(32, number));
}

HelperIdentity device(std::uint8_t number) {
  return {uuid(static_cast<std::uint8_t>(0xd0 + number)), deviceKey(number).publicKey()};
}

HelperIdentity impostor() { return {device().id(), deviceKey(99).publicKey()}; }

PairingChallenge challenge() {
  return PairingChallenge({.sessionID = uuid(0x5e),
                           .nonce = Bytes(32, 0xff),
                           .helperIdentity = helper(),
                           .deviceIdentity = device(),
                           .displayCode = "004217",
                           .expiresAt = expiry});
}

SignedHelperMessage message(std::uint64_t counter, HelperMessageType type, Bytes payload) {
  return HelperMessageSigner::sign({.sessionID = challenge().sessionID(),
                                    .requestID = uuid(0x4e),
                                    .counter = counter,
                                    .nonce = challenge().nonce(),
                                    .messageType = type,
                                    .payload = std::move(payload)},
                                   deviceKey());
}

HelperPairingInvitation invitation() {
  return HelperPairingInvitation(
      {.endpoint = HelperLANEndpoint("192.168.1.20", 5911),
       .certificateSHA256 = Bytes(32, 0xff),
       .helperIdentity = helper(),
       .invitationID = *Uuid::parse("00112233-4455-6677-8899-aabbccddeeff"),
       .invitationNonce = counting(32),
       .expiresAt = expiry});
}

HelperInvitationBinding binding() { return {invitation(), challenge()}; }

HelperTransportEnvelope envelope(std::uint8_t number) {
  return {PairingHello{uuid(number), device()}};
}

HelperTransportEnvelope largeEnvelope(std::size_t payloadByteCount) {
  return {message(1, HelperMessageType::fileRequest, Bytes(payloadByteCount, 'x'))};
}

Bytes frameOf(const HelperTransportEnvelope& envelope) {
  return HelperControlEnvelopeCodec::encodeFrame(envelope);
}

Bytes frameOf(std::string_view document) { return ControlFrame::encode(asBytes(document)); }

Bytes frames(std::uint8_t count) {
  Bytes stream;
  for (std::uint8_t number = 0; number < count; ++number) append(stream, frameOf(envelope(number)));
  return stream;
}

}  // namespace zavo::sample

namespace zavo {

std::string hex(ByteView bytes) {
  constexpr std::string_view digits = "0123456789abcdef";
  std::string text;
  for (std::uint8_t byte : bytes) text += {digits[byte >> 4], digits[byte & 0xf]};
  return text;
}

Bytes operator+(Bytes first, const Bytes& second) {
  append(first, second);
  return first;
}

std::string replaced(std::string text, std::string_view part, std::string_view replacement) {
  const std::size_t position = text.find(part);
  if (position == std::string::npos)
    throw std::logic_error("no " + std::string(part) + " in " + text);
  return text.replace(position, part.size(), replacement);
}

}  // namespace zavo
