#include "service/transport/tls_handler.h"

#include <algorithm>
#include <array>

namespace zavo {
namespace {

// What one TLS record can hold.
constexpr std::size_t chunkByteCount = 16'384;

}  // namespace

HelperControlServerHandler::HelperControlServerHandler(TLSStream stream, Setup setup)
    : setup_(std::move(setup)),
      stream_(std::move(stream)),
      heldBack_(stream_.get_executor()),
      doorbell_(stream_.get_executor(), setup_.connection->frames_.copyOfDoorbell().release()),
      timer_(stream_.get_executor()) {}

void HelperControlServerHandler::start() {
  setup_.connection->handler_ = weak_from_this();
  arm(handshakeDeadline_, setup_.limits.handshakeTimeout());
  spawn(stream_.get_executor(), shared_from_this(), &HelperControlServerHandler::watchDeadlines);
  spawn(stream_.get_executor(), shared_from_this(), &HelperControlServerHandler::readInput);
  spawn(stream_.get_executor(), shared_from_this(), &HelperControlServerHandler::takeFrames);
}

Task HelperControlServerHandler::readInput() {
  auto [error] = co_await stream_.async_handshake(TLSStream::server, withError);
  handshakeDeadline_ = never;
  arm(idleDeadline_, setup_.limits.idleTimeout());

  std::array<std::uint8_t, chunkByteCount> chunk;
  while (!error && !closed_) {
    if (holdsBack() && !finishing_) {
      // The peer waits for the owner, so it is not idle, nor slow with its frame.
      idleDeadline_ = partialFrameDeadline_ = never;
      heldBack_.expires_at(never);
      co_await heldBack_.async_wait(withError);
      if (!closed_ && !finishing_) readOn();
      continue;
    }
    std::size_t count = 0;
    std::tie(error, count) = co_await stream_.async_read_some(asio::buffer(chunk), withError);
    if (!error && !closed_ && !finishing_) receive(ByteView(chunk).first(count));
  }
  if (closed_) co_return;
  if (!finishing_) {
    // The peer's end, with or without its close alert, between two frames: what it sent is
    // answered first.
    const bool peerEnded = error == asio::error::eof || error == asio::ssl::error::stream_truncated;
    if (!peerEnded || decoder_.bufferedByteCount() > 0) co_return closeTransport();
    inputEnded_ = true;
    co_return finishOnceAnswered();
  }

  // Closing a socket that has unread input resets the connection, and the reset destroys whatever
  // the kernel has not yet sent: usually the last reply. So input is discarded to its very end.
  do {
    std::tie(error, std::ignore) =
        co_await stream_.next_layer().async_read_some(asio::buffer(chunk), withError);
  } while (!error);
  inputEnded_ = true;
  closeIfBothSidesEnded();
}

void HelperControlServerHandler::receive(ByteView chunk) {
  auto envelopes = unlessItFails([&] { return decoder_.append(chunk); });
  if (!envelopes) return closeTransport();

  if (!envelopes->empty()) partialFrameDeadline_ = never;
  if (decoder_.bufferedByteCount() > 0 && partialFrameDeadline_ == never)
    arm(partialFrameDeadline_, setup_.limits.partialFrameTimeout());

  for (HelperTransportEnvelope& envelope : *envelopes) {
    ++unanswered_;
    setup_.onEnvelope(std::move(envelope), setup_.connection);
  }
  arm(idleDeadline_, setup_.limits.idleTimeout());
}

void HelperControlServerHandler::readOn() {
  arm(idleDeadline_, setup_.limits.idleTimeout());
  if (decoder_.bufferedByteCount() > 0)
    arm(partialFrameDeadline_, setup_.limits.partialFrameTimeout());
}

void HelperControlServerHandler::envelopeAnswered() {
  if (closed_ || unanswered_ == 0) return;
  --unanswered_;
  if (!holdsBack()) heldBack_.cancel();
  finishOnceAnswered();
}

void HelperControlServerHandler::finishOnceAnswered() {
  // Through the connection, which then takes no more to send.
  if (inputEnded_ && unanswered_ == 0 && !finishing_) setup_.connection->finish();
}

// Waits again before it yields to the loop, so that no ring can pass unseen; and a ring that
// came while it was busy finds the frames already taken, which is harmless.
Task HelperControlServerHandler::takeFrames() {
  while (!closed_) {
    auto [error] =
        co_await doorbell_.async_wait(asio::posix::descriptor_base::wait_read, withError);
    if (error || closed_) co_return;
    takeWaitingFrames();
  }
}

void HelperControlServerHandler::takeWaitingFrames() {
  // Silenced first: a frame sent from here on rings again.
  silenceDoorbell(doorbell_.native_handle());
  for (Bytes& frame : setup_.connection->frames_.take()) write(std::move(frame));
}

void HelperControlServerHandler::write(Bytes frame) {
  if (closed_ || finishing_) return;
  outbox_.push_back(std::move(frame));
  if (outbox_.size() == 1) writeNext();
}

void HelperControlServerHandler::writeNext() {
  asio::async_write(stream_, asio::buffer(outbox_.front()),
                    [this, self = shared_from_this()](error_code error, std::size_t) {
                      if (error || closed_) return closeTransport();
                      setup_.connection->gate_.release(std::ssize(outbox_.front()));
                      outbox_.pop_front();
                      if (!outbox_.empty())
                        writeNext();
                      else if (finishing_)
                        endOutput();
                    });
}

void HelperControlServerHandler::finish() {
  if (closed_) return;
  // What was sent before the finish is written before it.
  takeWaitingFrames();
  finishing_ = true;
  heldBack_.cancel();
  // Input is discarded from here on, so it can no longer meet these.
  idleDeadline_ = partialFrameDeadline_ = never;
  arm(finishDeadline_, HelperControlTLSConnection::finishLimit);
  if (outbox_.empty()) endOutput();
}

void HelperControlServerHandler::endOutput() {
  // Makes the shutdown send our alert without reading for the peer's: `readInput` does the reading.
  SSL* tls = stream_.native_handle();
  SSL_set_shutdown(tls, SSL_get_shutdown(tls) | SSL_RECEIVED_SHUTDOWN);
  stream_.async_shutdown([this, self = shared_from_this()](error_code error) {
    stream_.next_layer().shutdown(asio::socket_base::shutdown_send, error);
    outputEnded_ = true;
    closeIfBothSidesEnded();
  });
}

void HelperControlServerHandler::closeIfBothSidesEnded() {
  if (inputEnded_ && outputEnded_) closeTransport();
}

void HelperControlServerHandler::closeTransport() {
  if (std::exchange(closed_, true)) return;
  setup_.connection->markEnded();
  cutOff(stream_);
  error_code ignored;
  doorbell_.close(ignored);
  setup_.connection->frames_.close();
  heldBack_.cancel();
  timer_.cancel();
  setup_.registry->release(setup_.connection->id(), /*notify=*/true);
}

// Goes by the deadlines and not by why the wait ended, since a timer that is cancelled may already
// have fired.
Task HelperControlServerHandler::watchDeadlines() {
  while (!closed_) {
    const auto earliest =
        std::min({handshakeDeadline_, idleDeadline_, partialFrameDeadline_, finishDeadline_});
    if (Clock::now() >= earliest) co_return closeTransport();
    timer_.expires_at(earliest);
    co_await timer_.async_wait(withError);
  }
}

void HelperControlServerHandler::arm(Clock::time_point& deadline, Seconds timeout) {
  deadline = Clock::now() + std::chrono::floor<std::chrono::milliseconds>(timeout);
  if (deadline < timer_.expiry()) timer_.cancel();
}

}  // namespace zavo
