// Serves the signed requests of a device that has a session, once its session has learnt that the
// device is still paired and the request's signature, session and counter are verified. Main
// thread; owned by the session.
#pragma once

#include <optional>
#include <string>
#include <variant>

#include "core/requests/file_download.h"
#include "core/requests/file_transfer.h"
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
  // Verified and allowed, and typed off the main queue since a long text takes seconds.
  struct TextAsked {
    std::string text;
    Uuid requestID;
  };
  // Verified, and looked up off the main queue since the keyring may wait for its unlock prompt.
  struct ReceiptAsked {
    HelperInvitationBinding query;
    Uuid requestID;
  };
  // A health request was served: a stream's watchdog starts again.
  struct Served {
    SignedHelperMessage reply;
    bool wasHealth = false;
  };
  using Outcome = std::variant<Served, StreamAsked, TextAsked, ReceiptAsked>;
  // What can be done for a verified request while its check is out, with no effect on anything:
  // a file step's payload decoded, and the reply to a download's chunk read and signed, to be sent
  // only if serving comes to the very same reply.
  struct Ahead {
    std::optional<FileTransferRequest> upload;
    std::optional<FileDownloadRequest> download;
    std::optional<FileDownloadResponse> downloadAnswer;
    std::optional<SignedHelperMessage> reply;
  };

  // Everything is lent by the session, which outlives the handler.
  HelperAuthorizedSessionHandler(PairingVerifier verifier, const PairingChallenge& session,
                                 HelperServiceSessionCallbacks& services,
                                 HelperSessionSigner& signer, const HelperHealthReporter& health);

  const HelperIdentity& peer() const { return verifier_.remoteIdentity(); }

  // Each message in the order it came, before it is served. Throws `HelperSessionRejection`.
  void verify(const SignedHelperMessage& message, Date now);
  // For a verified message; `nextToSign` tells that its reply is the next that will be signed, as
  // far as is known now. Throws nothing: what fails here fails again when it is served.
  Ahead prepare(const SignedHelperMessage& message, Date now, bool nextToSign) const;
  // A verified message of a device that is paired. Throws `HelperSessionRejection`.
  Outcome serve(const SignedHelperMessage& message, Date now, Ahead ahead = {});
  // The answer to a text once it has been typed, or has failed.
  SignedHelperMessage typed(const Uuid& requestID, std::optional<MacTextInjectionError> failure);
  // The answer to a receipt query once the stored receipt has been looked up: absent when none
  // matches, which refuses.
  SignedHelperMessage receipt(const Uuid& requestID,
                              const std::optional<HelperInvitationBinding>& found);

 private:
  Served answer(const SignedHelperMessage& message, Date now, Ahead& ahead);
  Outcome askToType(const SignedHelperMessage& message);
  SignedHelperMessage reply(const SignedHelperMessage& request, HelperMessageType type,
                            const auto& payload);

  PairingVerifier verifier_;
  Uuid sessionID_;
  HelperServiceSessionCallbacks& services_;
  HelperSessionSigner& signer_;
  const HelperHealthReporter& health_;
};

}  // namespace zavo
