// Serves the signed requests of a device that has a session: each one only while the device is
// still paired and once its signature, session and counter are verified. Main thread; owned by the
// session.
#pragma once

#include <variant>

#include "core/stream/video_stream_request.h"
#include "core/wire/pairing_verifier.h"
#include "service/session/health_reporter.h"
#include "service/session/session_callbacks.h"
#include "service/session/session_signer.h"

namespace zavo {

class HelperAuthorizedSessionHandler {
 public:
  // Verified, and the session's to start, since a stream takes time to make.
  struct StreamAsked {
    VideoStreamRequest request;
    Uuid requestID;
  };
  // A health request was served: a stream's watchdog starts again.
  struct Served {
    SignedHelperMessage reply;
    bool wasHealth = false;
  };
  using Outcome = std::variant<Served, StreamAsked>;

  // Everything is lent by the session, which outlives the handler.
  HelperAuthorizedSessionHandler(PairingVerifier verifier, const PairingChallenge& session,
                                 HelperServiceSessionCallbacks& services,
                                 HelperSessionSigner& signer, const HelperHealthReporter& health);

  const HelperIdentity& peer() const { return verifier_.remoteIdentity(); }

  // Throws `HelperSessionRejection`.
  Outcome handle(const SignedHelperMessage& message, Date now);

 private:
  SignedHelperMessage serve(const SignedHelperMessage& message, Date now);
  SignedHelperMessage injectText(const SignedHelperMessage& message);
  SignedHelperMessage reply(const SignedHelperMessage& request, HelperMessageType type,
                            const auto& payload);

  PairingVerifier verifier_;
  Uuid sessionID_;
  HelperServiceSessionCallbacks& services_;
  HelperSessionSigner& signer_;
  const HelperHealthReporter& health_;
};

}  // namespace zavo
