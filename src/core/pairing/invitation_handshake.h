// The messages with which a device claims a scanned invitation and the helper answers.
#pragma once

#include <cstddef>

#include "core/pairing/invitation.h"
#include "core/wire/pairing_challenge.h"

namespace zavo {

class HelperInvitationHello {
 public:
  struct Fields {
    Uuid requestID;
    HelperIdentity deviceIdentity;
    Uuid invitationID;
    Bytes invitationNonce;

    bool operator==(const Fields&) const = default;

    static constexpr auto jsonFields() {
      return std::tuple{
          json::Field{"requestID", &Fields::requestID},
          json::Field{"deviceIdentity", &Fields::deviceIdentity},
          json::Field{"invitationID", &Fields::invitationID},
          json::Field{"invitationNonce", &Fields::invitationNonce},
      };
    }
  };

  // Throws `invalidNonceLength`.
  explicit HelperInvitationHello(Fields fields);
  HelperInvitationHello(Uuid requestID, HelperIdentity deviceIdentity,
                        const HelperPairingInvitation& invitation);
  static HelperInvitationHello fromJSON(const json::Value& object);

  const Fields& fields() const { return fields_; }
  const Uuid& requestID() const { return fields_.requestID; }
  const HelperIdentity& deviceIdentity() const { return fields_.deviceIdentity; }
  const Uuid& invitationID() const { return fields_.invitationID; }
  const Bytes& invitationNonce() const { return fields_.invitationNonce; }

  bool operator==(const HelperInvitationHello&) const = default;

 private:
  Fields fields_;
};

// The lasting result of pairing by invitation: this device used this invitation of this helper.
// The device signs it, the helper acknowledges and stores it. It holds no secret.
class HelperInvitationBinding {
 public:
  static constexpr std::size_t fingerprintByteCount = sha256ByteCount;

  struct Fields {
    Uuid invitationID;
    Bytes invitationFingerprintSHA256;
    // The session id of the challenge that answered the claim.
    Uuid commitID;
    HelperIdentity helperIdentity;
    HelperIdentity deviceIdentity;

    bool operator==(const Fields&) const = default;

    static constexpr auto jsonFields() {
      return std::tuple{
          json::Field{"invitationID", &Fields::invitationID},
          json::Field{"invitationFingerprintSHA256", &Fields::invitationFingerprintSHA256},
          json::Field{"commitID", &Fields::commitID},
          json::Field{"helperIdentity", &Fields::helperIdentity},
          json::Field{"deviceIdentity", &Fields::deviceIdentity},
      };
    }
  };

  // Both throw `bindingMismatch`.
  explicit HelperInvitationBinding(Fields fields);
  HelperInvitationBinding(const HelperPairingInvitation& invitation,
                          const PairingChallenge& challenge);
  static HelperInvitationBinding fromJSON(const json::Value& object);

  const Fields& fields() const { return fields_; }
  const Uuid& invitationID() const { return fields_.invitationID; }
  const Bytes& invitationFingerprintSHA256() const { return fields_.invitationFingerprintSHA256; }
  const Uuid& commitID() const { return fields_.commitID; }
  const HelperIdentity& helperIdentity() const { return fields_.helperIdentity; }
  const HelperIdentity& deviceIdentity() const { return fields_.deviceIdentity; }

  // Throws `bindingMismatch` unless this is the binding of the two.
  void validate(const HelperPairingInvitation& invitation, const PairingChallenge& challenge) const;

  bool operator==(const HelperInvitationBinding&) const = default;

 private:
  Fields fields_;
};

class HelperInvitationChallenge {
 public:
  struct Fields {
    PairingChallenge challenge;
    HelperInvitationBinding binding;

    bool operator==(const Fields&) const = default;

    static constexpr auto jsonFields() {
      return std::tuple{
          json::Field{"challenge", &Fields::challenge},
          json::Field{"binding", &Fields::binding},
      };
    }
  };

  // Throws `bindingMismatch` unless the binding names the challenge's session and parties.
  HelperInvitationChallenge(const PairingChallenge& challenge,
                            const HelperInvitationBinding& binding);
  // Does not check that the two belong together: whoever receives one calls `validate`.
  static HelperInvitationChallenge fromJSON(const json::Value& object);

  const Fields& fields() const { return fields_; }
  const PairingChallenge& challenge() const { return fields_.challenge; }
  const HelperInvitationBinding& binding() const { return fields_.binding; }

  void validate(const HelperPairingInvitation& invitation) const {
    binding().validate(invitation, challenge());
  }

  bool operator==(const HelperInvitationChallenge&) const = default;

 private:
  explicit HelperInvitationChallenge(Fields unchecked) : fields_(std::move(unchecked)) {}

  Fields fields_;
};

}  // namespace zavo
