#include "companion/continuous_video_client.h"

#include <algorithm>

#include "base/unicode.h"
#include "companion/hevc_session.h"
#include "core/stream/fragment_receiver.h"

namespace zavo {
namespace {

using enum ContinuousVideoClientError;
using Clock = Patience::Clock;

// A read without a deadline still wakes now and then; the connection's own end is what ends it.
constexpr Seconds unlimited = 24h;

bool isTimeout(Seconds timeout) {
  return timeout > 0s && timeout <= ContinuousVideoReceiveTimeouts::longest;
}

Clock::time_point after(Seconds timeout) { return Patience::after(timeout); }

// What the connection failed with, in this client's terms.
[[noreturn]] void rethrowConnectionError(const Error<PinnedTLSError>& error) {
  switch (error.code()) {
    case PinnedTLSError::invalidEndpoint: throwError(invalidEndpoint);
    case PinnedTLSError::timedOut: throwError(timedOut);
    case PinnedTLSError::untrustedCertificate: throwError(untrustedCertificate);
    case PinnedTLSError::disconnected: throwError(disconnected);
    case PinnedTLSError::cancelled: throw Cancelled();
    case PinnedTLSError::connectFailed: break;
  }
  throwError(connectionFailed);
}

decltype(auto) overTheConnection(auto&& operation) {
  try {
    return operation();
  } catch (const Error<PinnedTLSError>& error) {
    rethrowConnectionError(error);
  }
}

VideoStreamBox limitsOf(const VideoStreamOffer& offer) {
  return boxOf(offer.request().resolution());
}

}  // namespace

ContinuousVideoFailureCategory continuousVideoFailureCategory(std::exception_ptr error) {
  using enum ContinuousVideoFailureCategory;
  try {
    std::rethrow_exception(std::move(error));
  } catch (const Error<ContinuousHEVCDecodeError>&) {
    return decoder;
  } catch (const Error<ContinuousVideoClientError>& failure) {
    switch (failure.code()) {
      case invalidEndpoint:
      case connectionFailed:
      case disconnected: return connection;
      case timedOut: return timeout;
      case untrustedCertificate: return certificate;
      case unexpectedRecord:
      case invalidFrame: return protocolViolation;
      case resumeKeyframeRequired: return other;
    }
  } catch (...) {
  }
  return other;
}

std::optional<ContinuousVideoDecoderFailure> continuousVideoDecoderFailure(
    std::exception_ptr error) {
  using enum ContinuousVideoDecoderFailure;
  try {
    std::rethrow_exception(std::move(error));
  } catch (const Error<ContinuousHEVCDecodeError>& failure) {
    switch (failure.code().code) {
      case ContinuousHEVCDecodeErrorCase::invalidFrame: return badData;
      case ContinuousHEVCDecodeErrorCase::staleFrame:
      case ContinuousHEVCDecodeErrorCase::keyframeRequired: return sequence;
      case ContinuousHEVCDecodeErrorCase::hardwareUnavailable: return unavailable;
      case ContinuousHEVCDecodeErrorCase::decodeTimedOut: return timeout;
      // These two say no more than the decoder's status does.
      case ContinuousHEVCDecodeErrorCase::decoderCreationFailed:
      case ContinuousHEVCDecodeErrorCase::decodeRejected: break;
    }
    switch (statusKind(failure.code().status)) {
      case HEVCStatusKind::badData: return badData;
      case HEVCStatusKind::unavailable: return unavailable;
      case HEVCStatusKind::malfunction: return malfunction;
      case HEVCStatusKind::other: break;
    }
    return other;
  } catch (...) {
    return std::nullopt;
  }
}

ContinuousVideoTLSClient::ContinuousVideoTLSClient(std::string host,
                                                   AuthenticatedVideoStreamOffer offer,
                                                   Ed25519PrivateKey deviceKey,
                                                   std::shared_ptr<ContinuousVideoDecodeGate> gate,
                                                   ContinuousVideoReceiveTimeouts timeouts,
                                                   std::optional<PinnedTLSConnection::Route> route)
    : offer_(std::move(offer)),
      deviceKey_(std::move(deviceKey)),
      gate_(std::move(gate)),
      timeouts_(timeouts) {
  const bool trimmed = !host.empty() && trimWhiteSpace(host) == host;
  if (!trimmed || !gate_ || !isTimeout(timeouts.firstFrame) || !isTimeout(timeouts.partialFrame) ||
      !isTimeout(timeouts.partialRecord) ||
      deviceKey_.publicKey() != offer_.deviceIdentity.publicKey())
    throwError(invalidEndpoint);
  connection_ = overTheConnection([&] {
    return std::make_unique<PinnedTLSConnection>(
        PinnedTLSConnection::Target{.host = std::move(host),
                                    .port = offer_.value.port(),
                                    .certificateSHA256 = offer_.value.certificateSHA256(),
                                    .check = PinnedTLSConnection::LeafCheck::digestOnly,
                                    .route = std::move(route)});
  });
}

ContinuousVideoTLSClient::~ContinuousVideoTLSClient() = default;

void ContinuousVideoTLSClient::cancel() { connection_->close(); }

VideoStreamRecord ContinuousVideoTLSClient::nextRecord(std::optional<Clock::time_point> deadline,
                                                       const std::stop_token& cancellation) {
  const auto passed = [](std::optional<Clock::time_point> at) { return at && Clock::now() >= *at; };
  std::optional<Clock::time_point> partialRecord;
  for (;;) {
    if (!pending_.empty()) {
      if (passed(deadline)) throwError(timedOut);
      VideoStreamRecord record = std::move(pending_.front());
      pending_.erase(pending_.begin());
      return record;
    }
    if (cancellation.stop_requested()) throw Cancelled();
    if (records_.bufferedByteCount() > 0 && !partialRecord)
      partialRecord = after(timeouts_.partialRecord);
    std::optional<Clock::time_point> effective = deadline;
    if (partialRecord) effective = effective ? std::min(*effective, *partialRecord) : partialRecord;
    if (passed(effective)) throwError(timedOut);
    const Bytes chunk = overTheConnection([&] {
      return connection_->read({effective.value_or(after(unlimited)), cancellation});
    });
    pending_ = records_.append(chunk);
  }
}

void ContinuousVideoTLSClient::receive(const Handler& handler, std::stop_token cancellation) {
  if (used_.exchange(true)) throwError(connectionFailed);
  try {
    const Bytes der = overTheConnection([&] {
      return connection_->connect({after(connectTimeout), cancellation});
    });

    const auto challenge = nextRecord(after(challengeTimeout), cancellation);
    if (challenge.kind() != VideoStreamRecord::Kind::challenge || !pending_.empty() ||
        records_.bufferedByteCount() != 0)
      throwError(unexpectedRecord);
    const auto proof =
        VideoStreamDeviceProof::respond(json::decode<SignedHelperMessage>(challenge.payload()),
                                        offer_, der, deviceKey_, currentDate());
    overTheConnection([&] {
      connection_->write(
          VideoStreamRecord(VideoStreamRecord::Kind::proof, json::encode(proof)).encoded(),
          {after(sendTimeout), cancellation});
    });

    VideoFragmentReceiver receiver(offer_.value.generation());
    ContinuousHEVCDecoder decoder;
    const VideoStreamBox box = limitsOf(offer_.value);
    const int framesPerSecond = framesPerSecondOf(offer_.value.request().frameRate());
    const Clock::time_point firstFrameDeadline = after(timeouts_.firstFrame);
    bool delivered = false;
    bool revisionKnown = false;
    bool keyframeOwed = false;
    std::uint64_t lastRevision = 0;
    std::optional<Clock::time_point> partialFrameDeadline;

    const auto pause = [&](std::uint64_t revision) {
      lastRevision = revision;
      revisionKnown = true;
      keyframeOwed = true;
    };

    for (;;) {
      if (cancellation.stop_requested()) throw Cancelled();
      std::optional<Clock::time_point> deadline = partialFrameDeadline;
      if (!delivered)
        deadline = deadline ? std::min(*deadline, firstFrameDeadline) : firstFrameDeadline;
      const auto record = nextRecord(deadline, cancellation);
      if (record.kind() != VideoStreamRecord::Kind::fragment) throwError(unexpectedRecord);
      auto event = receiver.accept(record.payload());
      if (std::holds_alternative<VideoFragmentBuffering>(event)) {
        if (!partialFrameDeadline) partialFrameDeadline = after(timeouts_.partialFrame);
        continue;
      }
      const auto& whole = std::get<VideoFragmentAccessUnit>(event);
      partialFrameDeadline.reset();
      const auto unit = ContinuousAccessUnitCodec::decode(whole.bytes, whole.sequence,
                                                          whole.timestampMicroseconds);
      if (unit.keyframe != whole.isKeyframe || unit.width > box.width || unit.height > box.height ||
          unit.framesPerSecond != framesPerSecond)
        throwError(invalidFrame);

      const auto gate = gate_->state();
      if (!gate.active) {
        pause(gate.revision);
        continue;
      }
      if ((revisionKnown && gate.revision != lastRevision) || keyframeOwed) {
        if (!unit.keyframe) throwError(resumeKeyframeRequired);
        decoder.resetGeneration();
      }
      std::optional<ContinuousDecodedFrame> frame;
      try {
        frame = decoder.decode(unit);
      } catch (const Error<ContinuousHEVCDecodeError>&) {
        const auto now = gate_->state();
        if (now.active && now.revision == gate.revision) throw;
        pause(gate.revision);
        continue;
      }
      const auto now = gate_->state();
      if (!now.active || now.revision != gate.revision) {
        pause(gate.revision);
        continue;
      }
      if (!delivered && Clock::now() >= firstFrameDeadline) throwError(timedOut);
      handler(ContinuousVideoImage{frame->sequence, unit.timestampMicroseconds, frame->picture});
      delivered = true;
      revisionKnown = true;
      keyframeOwed = false;
      lastRevision = gate.revision;
    }
  } catch (...) {
    connection_->close();
    throw;
  }
}

}  // namespace zavo
