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

void HelperAuthorizedSessionHandler::verify(const SignedHelperMessage& message, Date now) {
  rejectingFailures(HelperServiceFailure::invalidRequest, [&] { verifier_.verify(message, now); });
}

HelperAuthorizedSessionHandler::Ahead HelperAuthorizedSessionHandler::prepare(
    const SignedHelperMessage& message, Date now, bool nextToSign) const {
  Ahead ahead;
  try {
    if (message.messageType == HelperMessageType::fileRequest) {
      ahead.upload = json::decode<FileTransferRequest>(message.payload);
    } else if (message.messageType == HelperMessageType::fileDownloadRequest) {
      ahead.download = json::decode<FileDownloadRequest>(message.payload);
      if (nextToSign)
        ahead.downloadAnswer =
            services_.fileOutbox->readAhead(*ahead.download, peer(), sessionID_, now);
      if (ahead.downloadAnswer)
        ahead.reply = signer_.signAhead(message.requestID, HelperMessageType::fileDownloadResponse,
                                        json::encode(*ahead.downloadAnswer));
    }
  } catch (const std::exception&) {
    // Decoded again when served, and refused then.
    return {};
  }
  return ahead;
}

HelperAuthorizedSessionHandler::Outcome HelperAuthorizedSessionHandler::serve(
    const SignedHelperMessage& message, Date now, Ahead ahead) {
  switch (message.messageType) {
    case HelperMessageType::videoStreamRequest:
      return StreamAsked{decodePayload<VideoStreamRequest>(message), message.requestID};
    case HelperMessageType::textInjection: return askToType(message);
    case HelperMessageType::pairingReceiptRequest:
      return ReceiptAsked{
          rejectingFailures(HelperServiceFailure::invalidRequest,
                            [&] { return HelperInvitationRecovery::decode(message.payload); }),
          message.requestID};
    default: return answer(message, now, ahead);
  }
}

HelperAuthorizedSessionHandler::Served HelperAuthorizedSessionHandler::answer(
    const SignedHelperMessage& message, Date now, Ahead& ahead) {
  using enum HelperMessageType;
  switch (message.messageType) {
    case healthRequest: {
      const auto permission = rejectingFailures(HelperServiceFailure::invalidRequest,
                                                [&] { return services_.permission(); });
      Served served{reply(message, healthResponse, health_.report(permission, now)), true};
      services_.healthVerified(peer(), now);
      return served;
    }

    case fileRequest: {
      const auto request =
          ahead.upload ? std::move(*ahead.upload) : decodePayload<FileTransferRequest>(message);
      return {reply(message, fileResponse, services_.fileReceiver->handle(request, now))};
    }

    case fileDownloadRequest: {
      const auto request =
          ahead.download ? std::move(*ahead.download) : decodePayload<FileDownloadRequest>(message);
      if (ahead.downloadAnswer && services_.fileOutbox->takeReadAhead(request, peer(), sessionID_,
                                                                      *ahead.downloadAnswer, now)) {
        if (ahead.reply && signer_.adopt(*ahead.reply)) return {std::move(*ahead.reply)};
        return {reply(message, fileDownloadResponse, *ahead.downloadAnswer)};
      }
      return {reply(message, fileDownloadResponse,
                    services_.fileOutbox->handle(request, peer(), sessionID_, now))};
    }

    case videoRequest: {
      const auto request = decodePayload<HelperVideoRequest>(message);
      return {reply(message, videoResponse,
                    rejectingFailures(HelperServiceFailure::invalidRequest,
                                      [&] { return services_.video(request); }))};
    }

    case displayRequest: {
      const auto request = decodePayload<HelperDisplayRequest>(message);
      return {reply(message, displayResponse,
                    rejectingFailures(HelperServiceFailure::invalidRequest,
                                      [&] { return services_.display(request); }))};
    }

    case canvasRequest: {
      const auto request = decodePayload<HelperCanvasRequest>(message);
      return {reply(message, canvasResponse,
                    rejectingFailures(HelperServiceFailure::invalidRequest,
                                      [&] { return services_.canvas(request, peer()); }))};
    }

    default:
      reject(HelperServiceFailure::invalidRequest,
             "a " + std::string(rawValue(message.messageType)) + " is not served");
  }
}

HelperAuthorizedSessionHandler::Outcome HelperAuthorizedSessionHandler::askToType(
    const SignedHelperMessage& message) {
  auto request = decodePayload<TextInjectionRequest>(message);
  if (request.requestID() != message.requestID)
    reject(HelperServiceFailure::invalidRequest, "the text request names another request");
  if (services_.injector->permission() != HelperAccessibilityPermission::granted)
    return Served{typed(message.requestID, MacTextInjectionError::permissionDenied)};
  return TextAsked{std::string(request.text()), message.requestID};
}

SignedHelperMessage HelperAuthorizedSessionHandler::receipt(
    const Uuid& requestID, const std::optional<HelperInvitationBinding>& found) {
  if (!found) reject(HelperServiceFailure::invalidRequest, "the receipt does not match");
  return signer_.sign(requestID, HelperMessageType::pairingReceiptResponse,
                      HelperInvitationRecovery::encode(*found));
}

SignedHelperMessage HelperAuthorizedSessionHandler::typed(
    const Uuid& requestID, std::optional<MacTextInjectionError> failure) {
  if (!failure) return signer_.sign(requestID, HelperMessageType::ack);
  const auto answer = *failure == MacTextInjectionError::permissionDenied
                          ? HelperServiceFailure::permissionDenied
                          : HelperServiceFailure::injectionFailed;
  return signer_.sign(requestID, HelperMessageType::error, json::encode(answer));
}

SignedHelperMessage HelperAuthorizedSessionHandler::reply(const SignedHelperMessage& request,
                                                          HelperMessageType type,
                                                          const auto& payload) {
  return signer_.sign(request.requestID, type, json::encode(payload));
}

}  // namespace zavo
