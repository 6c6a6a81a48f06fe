// The self-signed certificate of the LAN listener, with its key. Devices trust no authority for it:
// they pin its fingerprint, which reaches them in a setup text or an invitation.
#pragma once

#include "base/bytes.h"
#include "base/clock.h"

namespace zavo {

enum class HelperControlTLSIdentityError {
  // The keychain, or the renewal lock, could not be used.
  storageUnavailable,
  corruptRecord,
  identityExpired,
  identityNotYetValid,
  // The certificate is not the stored key's own.
  identityMismatch,
  generationFailed,
  renewalNotRequired,
  // What is stored is not what the caller expected.
  identityChanged,
};

struct HelperControlTLSIdentity {
  static constexpr std::chrono::days certificateValidity{365};

  Bytes certificateDER;
  Bytes certificateSHA256;
  Date notValidBefore;
  Date notValidAfter;
  // P-256, in PKCS#8.
  Bytes privateKeyDER;

  bool renewalNeeded(Date now) const { return now < notValidBefore || now >= notValidAfter; }

  bool operator==(const HelperControlTLSIdentity&) const = default;
};

}  // namespace zavo
