// The only message of the control channel: a kind, and one value of that kind.
#pragma once

#include <variant>

#include "core/pairing/invitation_handshake.h"
#include "core/pairing/pairing_messages.h"
#include "core/wire/signed_message.h"

namespace zavo {

// The hello of a device that is already paired. A bare `PairingHello` asks to be paired.
struct SessionHello : PairingHello {};

struct HelperTransportEnvelope {
  // In the order of the alternatives of `Value`.
  enum class Kind {
    sessionHello,
    failure,
    pairingHello,
    pairingChallenge,
    pairingConfirmation,
    signedMessage,
    invitationHello,
    invitationChallenge,
  };
  using Value = std::variant<SessionHello, HelperServiceFailure, PairingHello, PairingChallenge,
                             PairingConfirmation, SignedHelperMessage, HelperInvitationHello,
                             HelperInvitationChallenge>;

  Value value;

  Kind kind() const { return static_cast<Kind>(value.index()); }

  bool operator==(const HelperTransportEnvelope&) const = default;

  // The errors of the carried value pass through.
  static HelperTransportEnvelope fromJSON(const json::Value& object);
  void toJSON(json::Writer& writer) const;
};

}  // namespace zavo
