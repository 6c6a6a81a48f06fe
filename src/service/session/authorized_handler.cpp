#include "service/session/authorized_handler.h"

#include "core/pairing/invitation_recovery.h"
#include "core/requests/file_download.h"
#include "core/requests/file_upload.h"
#include "core/requests/text_injection.h"
#include "service/session/session_rejection.h"

namespace zavo {
namespace {

[[noreturn]] void reject(HelperServiceFailure failure, const std::string& reason) {
  throw HelperSessionRejection(failure, reason);
}

template <class Payload>
Payload decodePayload(const SignedHelperMessage& message) {
  return rejectingFailures(HelperServiceFailure::invalidRequest,
                           [&] { return json::decode<Payload>(message.payload); });
}

}  // namespace

HelperAuthorizedSessionHandler::HelperAuthorizedSessionHandler(
    PairingVerifier verifier, const PairingChallenge& session,
    HelperServiceSessionCallbacks& services, HelperSessionSigner& signer,
    const HelperHealthReporter& health)
    : verifier_(std::move(verifier)),
      sessionID_(session.sessionID()),
      services_(services),
      signer_(signer),
      health_(health) {}

HelperAuthorizedSessionHandler::Outcome HelperAuthorizedSessionHandler::handle(
    const SignedHelperMessage& message, Date now) {
  // Paired first: a device that was unpaired learns that, whatever it sent.
  const bool paired = rejectingFailures(HelperServiceFailure::invalidRequest,
                                        [&] { return services_.isPaired(peer()); });
  if (!paired) reject(HelperServiceFailure::pairingRequired, "the device is no longer paired");
  rejectingFailures(HelperServiceFailure::invalidRequest, [&] { verifier_.verify(message, now); });

  if (message.messageType == HelperMessageType::videoStreamRequest)
    return StreamAsked{decodePayload<VideoStreamRequest>(message), message.requestID};
  return Served{serve(message, now), message.messageType == HelperMessageType::healthRequest};
}

SignedHelperMessage HelperAuthorizedSessionHandler::serve(const SignedHelperMessage& message,
                                                          Date now) {
  using enum HelperMessageType;
  switch (message.messageType) {
    case textInjection: return injectText(message);

    case healthRequest: {
      const auto permission = rejectingFailures(HelperServiceFailure::invalidRequest,
                                                [&] { return services_.permission(); });
      SignedHelperMessage answer = reply(message, healthResponse, health_.report(permission, now));
      services_.healthVerified(peer(), now);
      return answer;
    }

    case fileRequest: {
      const auto request = decodePayload<FileTransferRequest>(message);
      return reply(message, fileResponse, services_.fileReceiver->handle(request, now));
    }

    case fileDownloadRequest: {
      const auto request = decodePayload<FileDownloadRequest>(message);
      return reply(message, fileDownloadResponse,
                   services_.fileOutbox->handle(request, peer(), sessionID_, now));
    }

    case videoRequest: {
      const auto request = decodePayload<HelperVideoRequest>(message);
      return reply(message, videoResponse,
                   rejectingFailures(HelperServiceFailure::invalidRequest,
                                     [&] { return services_.video(request); }));
    }

    case displayRequest: {
      const auto request = decodePayload<HelperDisplayRequest>(message);
      return reply(message, displayResponse,
                   rejectingFailures(HelperServiceFailure::invalidRequest,
                                     [&] { return services_.display(request); }));
    }

    case canvasRequest: {
      const auto request = decodePayload<HelperCanvasRequest>(message);
      return reply(message, canvasResponse,
                   rejectingFailures(HelperServiceFailure::invalidRequest,
                                     [&] { return services_.canvas(request, peer()); }));
    }

    case pairingReceiptRequest: {
      const auto query = rejectingFailures(HelperServiceFailure::invalidRequest, [&] {
        return HelperInvitationRecovery::decode(message.payload);
      });
      const auto receipt = rejectingFailures(HelperServiceFailure::invalidRequest, [&] {
        return services_.receiptLookup(query, peer());
      });
      if (!receipt) reject(HelperServiceFailure::invalidRequest, "the receipt does not match");
      return signer_.sign(message.requestID, pairingReceiptResponse,
                          HelperInvitationRecovery::encode(*receipt));
    }

    default:
      reject(HelperServiceFailure::invalidRequest,
             "a " + std::string(rawValue(message.messageType)) + " is not served");
  }
}

SignedHelperMessage HelperAuthorizedSessionHandler::injectText(const SignedHelperMessage& message) {
  const auto request = decodePayload<TextInjectionRequest>(message);
  if (request.requestID() != message.requestID)
    reject(HelperServiceFailure::invalidRequest, "the text request names another request");

  const auto refuse = [&](HelperServiceFailure failure) {
    return signer_.sign(message.requestID, HelperMessageType::error, json::encode(failure));
  };
  if (services_.injector->permission() != HelperAccessibilityPermission::granted)
    return refuse(HelperServiceFailure::permissionDenied);
  try {
    services_.injector->inject(request.text());
  } catch (const Error<MacTextInjectionError>& failure) {
    return refuse(failure.code() == MacTextInjectionError::permissionDenied
                      ? HelperServiceFailure::permissionDenied
                      : HelperServiceFailure::injectionFailed);
  }
  return signer_.sign(message.requestID, HelperMessageType::ack);
}

SignedHelperMessage HelperAuthorizedSessionHandler::reply(const SignedHelperMessage& request,
                                                          HelperMessageType type,
                                                          const auto& payload) {
  return signer_.sign(request.requestID, type, json::encode(payload));
}

}  // namespace zavo
