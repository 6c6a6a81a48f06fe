// A one-time offer to pair, and the scan text that the helper shows as a QR code. A device proves
// that it saw the code by sending the invitation's id and secret nonce back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/pairing/lan_setup_descriptor.h"

namespace zavo {

// Thrown by everything to do with invitations: this file, the handshake, receipts and records.
enum class HelperPairingInvitationError {
  unsupportedVersion,
  malformed,
  oversized,
  invalidHost,
  invalidPort,
  invalidFingerprint,
  prohibitedAddress,
  loopbackNotAllowed,
  invalidNonceLength,
  invalidExpiry,
  bindingMismatch,
  invalidReceipt,
};

class HelperPairingInvitation {
 public:
  static constexpr std::int64_t currentSchemaVersion = 2;
  static constexpr std::string_view schemePrefix = "zavomac-lan://v2/";
  static constexpr std::size_t maximumPayloadByteCount = LANText::maximumPayloadByteCount;
  static constexpr std::size_t maximumTextByteCount = LANText::maximumTextByteCount;
  static constexpr std::size_t invitationNonceByteCount = 32;
  static constexpr Seconds defaultLifetime = 120s;
  // The last millisecond of the year 9999.
  static constexpr std::int64_t maximumExpiryMilliseconds = 253'402'300'799'999;

  struct Fields {
    HelperLANEndpoint endpoint;
    Bytes certificateSHA256;
    HelperIdentity helperIdentity;
    Uuid invitationID;
    Bytes invitationNonce;
    Date expiresAt;

    bool operator==(const Fields&) const = default;
  };

  // Throws `invalidFingerprint`, `invalidNonceLength` or `invalidExpiry`.
  explicit HelperPairingInvitation(Fields fields);
  // Accepts only the very bytes that the writer produces, since they are what gets hashed. Reads no
  // clock: an invitation that has expired parses like any other.
  static HelperPairingInvitation fromScanText(std::string_view text);

  // Both throw `invalidExpiry` outside the years 1970 to 9999.
  static std::int64_t expiryMilliseconds(Date date);
  static Date dateFromExpiryMilliseconds(std::int64_t milliseconds);

  const Fields& fields() const { return fields_; }
  std::int64_t schemaVersion() const { return currentSchemaVersion; }
  const HelperLANEndpoint& endpoint() const { return fields_.endpoint; }
  const Bytes& certificateSHA256() const { return fields_.certificateSHA256; }
  const HelperIdentity& helperIdentity() const { return fields_.helperIdentity; }
  const Uuid& invitationID() const { return fields_.invitationID; }
  const Bytes& invitationNonce() const { return fields_.invitationNonce; }
  Date expiresAt() const { return fields_.expiresAt; }
  std::int64_t expiresAtMilliseconds() const { return expiryMilliseconds(expiresAt()); }

  Bytes canonicalPayloadData() const;
  Bytes canonicalFingerprintSHA256() const { return sha256(canonicalPayloadData()); }
  std::string encodedScanText() const;

  // What remains true of the helper once the invitation is used up.
  HelperLANSetupDescriptor stableDescriptor() const;

  bool operator==(const HelperPairingInvitation&) const = default;

 private:
  Fields fields_;
};

}  // namespace zavo
