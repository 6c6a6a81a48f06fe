// The device's end of one screen stream: connects to the offer's port, accepts the server only by
// the certificate digest that the offer pins, answers the signed challenge with the device's proof,
// and turns the fragment records that follow into decoded pictures, one at a time. It decodes only
// while the gate is open, and after a pause only from a keyframe.
//
// `receive` blocks its caller; `cancel` is for any thread.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>

#include "companion/continuous_hevc_decoder.h"
#include "companion/decode_gate.h"
#include "companion/pinned_tls_connection.h"
#include "core/stream/device_proof.h"
#include "core/stream/video_stream_record.h"

namespace zavo {

enum class ContinuousVideoClientError {
  invalidEndpoint,
  connectionFailed,
  timedOut,
  untrustedCertificate,
  unexpectedRecord,
  invalidFrame,
  disconnected,
  resumeKeyframeRequired,
};

enum class ContinuousVideoFailureCategory {
  decoder,
  connection,
  timeout,
  protocolViolation,
  certificate,
  other,
};

enum class ContinuousVideoDecoderFailure {
  unavailable,
  session,
  badData,
  sequence,
  timeout,
  malfunction,
  authorization,
  other,
};

ContinuousVideoFailureCategory continuousVideoFailureCategory(std::exception_ptr error);
std::optional<ContinuousVideoDecoderFailure> continuousVideoDecoderFailure(
    std::exception_ptr error);

struct ContinuousVideoImage {
  std::uint64_t sequence = 0;
  std::uint64_t captureTimestampMicroseconds = 0;
  DecodedPicture picture;
};

struct ContinuousVideoReceiveTimeouts {
  static constexpr Seconds longest = 300s;

  // From the proof to the first picture handed over.
  Seconds firstFrame = 15s;
  // How long a unit may stay incomplete once its first piece has come.
  Seconds partialFrame = 15s;
  // How long the bytes of an incomplete record may wait.
  Seconds partialRecord = 15s;
};

class ContinuousVideoTLSClient {
 public:
  static constexpr Seconds connectTimeout = 10s;
  static constexpr Seconds challengeTimeout = 10s;
  static constexpr Seconds sendTimeout = 10s;

  using Handler = std::function<void(const ContinuousVideoImage&)>;

  // Throws `invalidEndpoint` before anything touches the network.
  ContinuousVideoTLSClient(std::string host, AuthenticatedVideoStreamOffer offer,
                           Ed25519PrivateKey deviceKey,
                           std::shared_ptr<ContinuousVideoDecodeGate> gate,
                           ContinuousVideoReceiveTimeouts timeouts = {},
                           std::optional<PinnedTLSConnection::Route> route = std::nullopt);
  ~ContinuousVideoTLSClient();

  // Once. Hands each picture to `handler` until something ends the stream, which it throws: a
  // stream that the helper closes ends with `disconnected`, a stop with `Cancelled`.
  [[noreturn]] void receive(const Handler& handler, std::stop_token cancellation = {});
  void cancel();

 private:
  VideoStreamRecord nextRecord(std::optional<Patience::Clock::time_point> deadline,
                               const std::stop_token& cancellation);

  const AuthenticatedVideoStreamOffer offer_;
  const Ed25519PrivateKey deviceKey_;
  const std::shared_ptr<ContinuousVideoDecodeGate> gate_;
  const ContinuousVideoReceiveTimeouts timeouts_;
  std::unique_ptr<PinnedTLSConnection> connection_;
  VideoStreamRecordDecoder records_;
  std::vector<VideoStreamRecord> pending_;
  std::atomic<bool> used_ = false;
};

}  // namespace zavo
