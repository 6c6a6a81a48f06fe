#include "companion/control_tls_client.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "base/ip_address.h"

namespace zavo {
namespace {

using enum HelperControlTLSClientError;

constexpr Seconds shortestTimeout = 0.05s;

bool isUsableTimeout(Seconds timeout) { return std::isfinite(timeout.count()) && timeout > 0s; }

Seconds sanitised(Seconds timeout) {
  return isUsableTimeout(timeout) ? std::clamp<Seconds>(timeout, shortestTimeout, 300s) : 10s;
}

HelperControlTLSClientError mapped(PinnedTLSError error) {
  switch (error) {
    case PinnedTLSError::invalidEndpoint: return invalidEndpoint;
    case PinnedTLSError::connectFailed: return connectFailed;
    case PinnedTLSError::timedOut: return timedOut;
    case PinnedTLSError::untrustedCertificate: return untrustedCertificate;
    case PinnedTLSError::disconnected: return disconnected;
    case PinnedTLSError::cancelled: return cancelled;
  }
  std::abort();
}

decltype(auto) mapConnectionErrors(auto operation) {
  try {
    return operation();
  } catch (const Error<PinnedTLSError>& error) {
    throwError(mapped(error.code()));
  }
}

PinnedTLSConnection connectionTo(const HelperLANSetupDescriptor& descriptor,
                                 std::optional<PinnedTLSConnection::Route> route) {
  const std::string& host = descriptor.endpoint().host();
  const auto address = IPAddress::parse(host);
  const bool suitsRoute = route ? address && !address->isLoopback() : isCanonicalLoopbackHost(host);
  if (!suitsRoute) throwError(invalidEndpoint);
  return mapConnectionErrors([&] {
    return PinnedTLSConnection({.host = host,
                                .port = descriptor.endpoint().port(),
                                .certificateSHA256 = descriptor.certificateSHA256(),
                                .check = PinnedTLSConnection::LeafCheck::digestAndValidity,
                                .route = route});
  });
}

Bytes frameOf(const HelperTransportEnvelope& envelope) {
  return mapErrors(protocolViolation,
                   [&] { return HelperControlEnvelopeCodec::encodeFrame(envelope); });
}

}  // namespace

HelperControlTLSClientTimeouts::HelperControlTLSClientTimeouts(Seconds connect, Seconds operation,
                                                               Seconds partialFrame)
    : connect(sanitised(connect)),
      operation(sanitised(operation)),
      partialFrame(sanitised(partialFrame)) {}

// The right to use a connected client, which one caller has at a time.
class HelperControlTLSClient::Operation {
 public:
  explicit Operation(HelperControlTLSClient& client) : state_(client.state_) {
    if (client.connection_.isClosed()) throwError(notConnected);
    if (State found = State::idle; !state_.compare_exchange_strong(found, State::inFlight))
      throwError(found == State::inFlight ? overlappingOperation : notConnected);
  }
  Operation(const Operation&) = delete;
  Operation& operator=(const Operation&) = delete;
  ~Operation() { state_ = State::idle; }

 private:
  std::atomic<State>& state_;
};

HelperControlTLSClient::HelperControlTLSClient(HelperLANSetupDescriptor descriptor,
                                               Timeouts timeouts,
                                               std::optional<PinnedTLSConnection::Route> route)
    : descriptor_(std::move(descriptor)),
      timeouts_(timeouts),
      connection_(connectionTo(descriptor_, std::move(route))) {}

std::string HelperControlTLSClient::endpointDescription() const {
  return descriptor_.endpoint().host() + ":" + std::to_string(descriptor_.endpoint().port());
}

void HelperControlTLSClient::connect(std::stop_token cancellation) {
  if (cancellation.stop_requested()) {
    disconnect();
    throwError(cancelled);
  }
  if (State fresh = State::fresh;
      connection_.isClosed() || !state_.compare_exchange_strong(fresh, State::connecting))
    throwError(alreadyConnected);
  mapConnectionErrors([&] {
    connection_.connect({Patience::after(timeouts_.connect), cancellation});
  });
  if (connection_.isClosed()) throwError(disconnected);
  state_ = State::idle;
}

void HelperControlTLSClient::send(const HelperTransportEnvelope& envelope,
                                  std::stop_token cancellation) {
  Bytes frame = frameOf(envelope);
  const Operation operation(*this);
  write(std::move(frame), cancellation);
}

HelperTransportEnvelope HelperControlTLSClient::receive(std::optional<Seconds> timeout,
                                                        std::stop_token cancellation) {
  const Operation operation(*this);
  return nextEnvelope(timeout, cancellation);
}

HelperTransportEnvelope HelperControlTLSClient::exchange(const HelperTransportEnvelope& envelope,
                                                         std::optional<Seconds> timeout,
                                                         std::stop_token cancellation) {
  Bytes frame = frameOf(envelope);
  const Operation operation(*this);
  if (!receivedFrames_.empty()) {
    write(std::move(frame), cancellation);
    return nextEnvelope(timeout, cancellation);
  }
  return nextEnvelope(timeout, cancellation, std::move(frame));
}

void HelperControlTLSClient::write(Bytes frame, const std::stop_token& cancellation) {
  mapConnectionErrors([&] {
    connection_.write(std::move(frame), {Patience::after(timeouts_.operation), cancellation});
  });
}

HelperTransportEnvelope HelperControlTLSClient::nextEnvelope(std::optional<Seconds> timeout,
                                                             const std::stop_token& cancellation,
                                                             std::optional<Bytes> frameFirst) {
  const Seconds wait = timeout && isUsableTimeout(*timeout) ? *timeout : timeouts_.operation;
  Patience patience{Patience::after(std::clamp(wait, shortestTimeout, longestReceiveWait)),
                    cancellation};
  // The frame's write has the operation's time, as it has on its own.
  if (frameFirst)
    patience.deadline = std::max(patience.deadline, Patience::after(timeouts_.operation));
  try {
    if (cancellation.stop_requested()) throwError(cancelled);
    while (receivedFrames_.empty()) readChunk(patience, std::exchange(frameFirst, std::nullopt));
  } catch (const Error<HelperControlTLSClientError>& error) {
    disconnect();
    receivedFrames_.clear();
    partialFrameDeadline_.reset();
    const bool insideFrame = std::exchange(envelopeDecoder_, {}).bufferedByteCount() > 0;
    throwError(error.code() == disconnected && insideFrame ? protocolViolation : error.code());
  }
  HelperTransportEnvelope oldest = std::move(receivedFrames_.front());
  receivedFrames_.pop_front();
  return oldest;
}

void HelperControlTLSClient::readChunk(Patience patience, std::optional<Bytes> frameFirst) {
  if (partialFrameDeadline_)
    patience.deadline = std::min(patience.deadline, *partialFrameDeadline_);
  const Bytes chunk = mapConnectionErrors([&] {
    return frameFirst ? connection_.writeThenRead(std::move(*frameFirst), patience)
                      : connection_.read(patience);
  });
  auto envelopes = mapErrors(protocolViolation, [&] { return envelopeDecoder_.append(chunk); });

  if (!envelopes.empty()) partialFrameDeadline_.reset();
  if (envelopeDecoder_.bufferedByteCount() > 0 && !partialFrameDeadline_)
    partialFrameDeadline_ = Patience::after(timeouts_.partialFrame);
  std::ranges::move(envelopes, std::back_inserter(receivedFrames_));
}

}  // namespace zavo
