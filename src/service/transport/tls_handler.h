// The socket's end of one connection of the LAN listener: handshake, framing and deadlines.
// Every violation closes the connection without a reply. It reads no further while
// `maximumUnansweredEnvelopes` of its envelopes wait for their answers, and when the peer ends its
// side it finishes once every envelope that came before is answered.
// The listener's thread only. Its pending operations own it.
#pragma once

#include <boost/asio/posix/stream_descriptor.hpp>
#include <chrono>
#include <deque>
#include <memory>

#include "core/control/envelope_codec.h"
#include "net/asio.h"
#include "service/transport/connection_registry.h"
#include "service/transport/tls_server_limits.h"
#include "service/transport/unanswered_limit.h"

namespace zavo {

class HelperControlServerHandler : public std::enable_shared_from_this<HelperControlServerHandler> {
 public:
  struct Setup {
    HelperControlTLSConnection::Pointer connection;
    std::shared_ptr<HelperControlConnectionRegistry> registry;
    HelperControlTLSServerLimits limits;
    HelperControlTLSConnection::OnEnvelope onEnvelope;
  };

  HelperControlServerHandler(TLSStream stream, Setup setup);

  void start();
  void envelopeAnswered();
  void finish();
  void closeTransport();

 private:
  using Clock = asio::steady_timer::clock_type;
  static constexpr Clock::time_point never = Clock::time_point::max();

  Task readInput();
  void receive(ByteView chunk);
  bool holdsBack() const { return unanswered_ >= maximumUnansweredEnvelopes; }
  // The input that was held back is read again.
  void readOn();
  void finishOnceAnswered();

  Task takeFrames();
  void takeWaitingFrames();
  // The frame's bytes are reserved at the connection's gate.
  void write(Bytes frame);
  void writeNext();
  void endOutput();
  void closeIfBothSidesEnded();

  Task watchDeadlines();
  void arm(Clock::time_point& deadline, Seconds timeout);

  const Setup setup_;
  TLSStream stream_;
  HelperControlEnvelopeDecoder decoder_;
  std::size_t unanswered_ = 0;
  // Wakes `readInput` from holding back, by being cancelled.
  asio::steady_timer heldBack_;
  // The first is being written.
  std::deque<Bytes> outbox_;
  // Rung by the connection when it has frames for the outbox.
  asio::posix::stream_descriptor doorbell_;

  // One timer serves whichever of these comes first, and the first to pass closes the connection.
  asio::steady_timer timer_;
  Clock::time_point handshakeDeadline_ = never;
  Clock::time_point idleDeadline_ = never;
  Clock::time_point partialFrameDeadline_ = never;
  Clock::time_point finishDeadline_ = never;

  bool finishing_ = false;
  bool inputEnded_ = false;
  bool outputEnded_ = false;
  bool closed_ = false;
};

}  // namespace zavo
