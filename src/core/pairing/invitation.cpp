#include "core/pairing/invitation.h"

#include "base/error.h"
#include "base/unicode.h"

namespace zavo {
namespace {

using enum HelperPairingInvitationError;

// Texts where the invitation has bytes and a UUID, because each bad one has an error of its own.
struct Payload {
  std::int64_t schemaVersion;
  std::string host;
  std::uint16_t port;
  std::string certificateSHA256;
  HelperIdentity identity;
  std::string invitationID;
  std::string invitationNonce;
  Date expiresAt;

  static constexpr auto jsonFields() {
    using Self = Payload;
    return std::tuple{
        json::Field{"schemaVersion", &Self::schemaVersion},
        json::Field{"host", &Self::host},
        json::Field{"port", &Self::port},
        json::Field{"certificateSHA256", &Self::certificateSHA256},
        json::Field{"identity", &Self::identity},
        json::Field{"invitationID", &Self::invitationID},
        json::Field{"invitationNonce", &Self::invitationNonce},
        json::Field{"expiresAt", &Self::expiresAt},
    };
  }
};

Bytes scannedDocument(std::string_view text) {
  if (text.size() > LANText::maximumTextByteCount) throwError(oversized);
  if (!text.starts_with(LANText::scheme)) throwError(malformed);
  if (!text.starts_with(HelperPairingInvitation::schemePrefix)) throwError(unsupportedVersion);
  text.remove_prefix(HelperPairingInvitation::schemePrefix.size());
  const auto document = LANText::decodePayload(text);
  if (!document || HelperWireFormats::base64URLEncode(*document) != text) throwError(malformed);
  return *document;
}

Bytes scannedBytes(std::string_view base64, std::size_t count,
                   HelperPairingInvitationError otherwise) {
  const auto bytes = HelperWireFormats::decodeBase64(base64);
  if (!bytes || bytes->size() != count) throwError(otherwise);
  return *bytes;
}

HelperLANEndpoint scannedEndpoint(const Payload& payload) {
  try {
    return HelperLANEndpoint(payload.host, payload.port);
  } catch (const Error<HelperLANSetupError>& error) {
    switch (error.code()) {
      case HelperLANSetupError::invalidHost: throwError(invalidHost);
      case HelperLANSetupError::invalidPort: throwError(invalidPort);
      case HelperLANSetupError::prohibitedAddress: throwError(prohibitedAddress);
      case HelperLANSetupError::loopbackNotAllowed: throwError(loopbackNotAllowed);
      default: throwError(malformed);
    }
  }
}

void validateExpiry(std::int64_t milliseconds) {
  if (milliseconds < 0 || milliseconds > HelperPairingInvitation::maximumExpiryMilliseconds)
    throwError(invalidExpiry);
}

}  // namespace

HelperPairingInvitation::HelperPairingInvitation(Fields fields) : fields_(std::move(fields)) {
  if (certificateSHA256().size() != sha256ByteCount) throwError(invalidFingerprint);
  if (invitationNonce().size() != invitationNonceByteCount) throwError(invalidNonceLength);
  validateExpiry(HelperWireFormats::dateMilliseconds(expiresAt()));
}

HelperPairingInvitation HelperPairingInvitation::fromScanText(std::string_view text) {
  const Bytes document = scannedDocument(trimWhiteSpace(text));
  const auto payload = mapErrors(malformed, [&] { return json::decode<Payload>(document); });
  if (json::encode(payload) != document) throwError(malformed);
  if (payload.schemaVersion != currentSchemaVersion) throwError(unsupportedVersion);

  const Bytes fingerprint =
      scannedBytes(payload.certificateSHA256, sha256ByteCount, invalidFingerprint);
  const Bytes nonce =
      scannedBytes(payload.invitationNonce, invitationNonceByteCount, invalidNonceLength);
  const auto id = Uuid::parse(payload.invitationID);
  if (!id) throwError(malformed);

  HelperPairingInvitation invitation({
      .endpoint = scannedEndpoint(payload),
      .certificateSHA256 = fingerprint,
      .helperIdentity = payload.identity,
      .invitationID = *id,
      .invitationNonce = nonce,
      .expiresAt = payload.expiresAt,
  });
  // An upper-case id or base64 with stray bits has survived the first comparison as text.
  if (invitation.canonicalPayloadData() != document) throwError(malformed);
  return invitation;
}

std::int64_t HelperPairingInvitation::expiryMilliseconds(Date date) {
  const std::int64_t milliseconds = HelperWireFormats::dateMilliseconds(date);
  validateExpiry(milliseconds);
  return milliseconds;
}

Date HelperPairingInvitation::dateFromExpiryMilliseconds(std::int64_t milliseconds) {
  validateExpiry(milliseconds);
  return HelperWireFormats::dateFromMilliseconds(milliseconds);
}

Bytes HelperPairingInvitation::canonicalPayloadData() const {
  Bytes document = json::encode(Payload{
      .schemaVersion = schemaVersion(),
      .host = endpoint().host(),
      .port = endpoint().port(),
      .certificateSHA256 = HelperWireFormats::base64(certificateSHA256()),
      .identity = helperIdentity(),
      .invitationID = HelperWireFormats::uuidString(invitationID()),
      .invitationNonce = HelperWireFormats::base64(invitationNonce()),
      .expiresAt = expiresAt(),
  });
  if (document.size() > maximumPayloadByteCount) throwError(oversized);
  return document;
}

std::string HelperPairingInvitation::encodedScanText() const {
  const auto text = LANText::encode(schemePrefix, canonicalPayloadData());
  if (!text) throwError(oversized);
  return *text;
}

HelperLANSetupDescriptor HelperPairingInvitation::stableDescriptor() const {
  return HelperLANSetupDescriptor({
      .endpoint = endpoint(),
      .certificateSHA256 = certificateSHA256(),
      .expectedHelperIdentity = helperIdentity(),
  });
}

}  // namespace zavo
