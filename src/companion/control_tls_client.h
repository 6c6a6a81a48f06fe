// The companion's end of the LAN control channel: moves envelopes, one operation at a time, and
// knows nothing of sessions. The helper itself never uses it; it is the reference peer.
//
// Any thread. Operations block, and throw `HelperControlTLSClientError`. One that fails after it
// has begun closes the client for good.
#pragma once

#include <atomic>
#include <deque>
#include <optional>
#include <stop_token>
#include <string>

#include "companion/pinned_tls_connection.h"
#include "core/control/envelope_codec.h"
#include "core/pairing/lan_setup_descriptor.h"

namespace zavo {

struct HelperControlTLSClientTimeouts {
  // Clamps each into 0.05 s to 300 s. One that is not a positive, finite time becomes 10 s.
  HelperControlTLSClientTimeouts(Seconds connect, Seconds operation, Seconds partialFrame);

  Seconds connect;
  // One write, and the usual wait for an envelope.
  Seconds operation;
  // From a frame's first byte to its last.
  Seconds partialFrame;
};

enum class HelperControlTLSClientError {
  invalidEndpoint,
  alreadyConnected,
  notConnected,
  overlappingOperation,
  connectFailed,
  timedOut,
  untrustedCertificate,
  protocolViolation,
  disconnected,
  cancelled,
};

class HelperControlTLSClient {
 public:
  using Timeouts = HelperControlTLSClientTimeouts;

  static constexpr Seconds longestReceiveWait = 180s;

  // For a helper on the LAN, over the given interface.
  HelperControlTLSClient(HelperLANSetupDescriptor descriptor, PinnedTLSConnection::Route route,
                         Timeouts timeouts)
      : HelperControlTLSClient(std::move(descriptor), timeouts, std::move(route)) {}
  // For one on 127.0.0.1 or ::1.
  static HelperControlTLSClient testing(HelperLANSetupDescriptor descriptor, Timeouts timeouts) {
    return {std::move(descriptor), timeouts, std::nullopt};
  }

  const HelperLANSetupDescriptor& descriptor() const { return descriptor_; }
  // For example "192.168.1.20:5911".
  std::string endpointDescription() const;

  // Once. Accepts the helper only if its certificate matches the pin, is in date and is
  // self-signed.
  void connect(std::stop_token cancellation = {});
  // At any time, also to end another thread's operation.
  void disconnect() { connection_.close(); }

  void send(const HelperTransportEnvelope& envelope, std::stop_token cancellation = {});
  HelperTransportEnvelope receive(std::optional<Seconds> timeout = std::nullopt,
                                  std::stop_token cancellation = {});
  // Sends, and returns whichever envelope comes next.
  HelperTransportEnvelope exchange(const HelperTransportEnvelope& envelope,
                                   std::optional<Seconds> timeout = std::nullopt,
                                   std::stop_token cancellation = {});

 private:
  enum class State { fresh, connecting, idle, inFlight };
  class Operation;

  HelperControlTLSClient(HelperLANSetupDescriptor descriptor, Timeouts timeouts,
                         std::optional<PinnedTLSConnection::Route> route);

  void write(Bytes frame, const std::stop_token& cancellation);
  // Writes `frameFirst`, if any, in the same hand-off as the first read.
  HelperTransportEnvelope nextEnvelope(std::optional<Seconds> timeout,
                                       const std::stop_token& cancellation,
                                       std::optional<Bytes> frameFirst = std::nullopt);
  void readChunk(Patience patience, std::optional<Bytes> frameFirst);

  const HelperLANSetupDescriptor descriptor_;
  const Timeouts timeouts_;
  PinnedTLSConnection connection_;

  // Means nothing once the connection is closed.
  std::atomic<State> state_ = State::fresh;

  // These belong to the operation in flight.
  HelperControlEnvelopeDecoder envelopeDecoder_;
  std::deque<HelperTransportEnvelope> receivedFrames_;
  std::optional<Patience::Clock::time_point> partialFrameDeadline_;
};

}  // namespace zavo
