#include "service/transport/tcp_connection.h"

#include <sys/socket.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <iterator>
#include <system_error>

namespace zavo {
namespace {

constexpr std::size_t receiveChunkByteCount = 65'536;
// Bounds how long one peer can keep the main thread.
constexpr int receivesPerEvent = 64;

}  // namespace

HelperTCPConnection::HelperTCPConnection(FileDescriptor socket, MainQueue& queue,
                                         OnMessage onMessage, OnEnd onEnd)
    : queue_(queue),
      onMessage_(std::move(onMessage)),
      onEnd_(std::move(onEnd)),
      socket_(std::move(socket)),
      lastRead_(queue.now()) {}

void HelperTCPConnection::send(HelperTransportEnvelope envelope) {
  queue_.post(
      [self = shared_from_this(), envelope = std::move(envelope)] { self->enqueue(envelope); });
}

void HelperTCPConnection::answered() {
  queue_.post(whileAlive(&HelperTCPConnection::envelopeAnswered));
}

void HelperTCPConnection::finish() {
  queue_.post([self = shared_from_this()] {
    if (self->state_ == State::closed) return;
    self->state_ = State::finishing;
    self->flush();
  });
}

void HelperTCPConnection::cancel() {
  queue_.post([self = shared_from_this()] { self->end(); });
}

// Also holds the connection for the length of the step, in which its last owner may let go.
MainQueue::Work HelperTCPConnection::whileAlive(void (HelperTCPConnection::*step)()) {
  return [weak = weak_from_this(), step] {
    if (const Pointer self = weak.lock()) std::invoke(step, *self);
  };
}

void HelperTCPConnection::start() {
  watchInput();
  idleTimer_ = queue_.every(idleCheckInterval, whileAlive(&HelperTCPConnection::endIfIdle));
  lifetimeTimer_ = queue_.after(lifetime, whileAlive(&HelperTCPConnection::end));
}

void HelperTCPConnection::watchInput() {
  if (reader_ || inputEnded_) return;
  reader_ = queue_.watch(socket_.get(), MainQueue::Readiness::readable,
                         whileAlive(&HelperTCPConnection::read));
}

void HelperTCPConnection::read() {
  std::array<std::uint8_t, receiveChunkByteCount> chunk;
  for (int call = 0; call < receivesPerEvent && state_ != State::closed; ++call) {
    // What the peer sends next waits in TCP until the owner has caught up.
    if (state_ == State::open && holdsBack()) return reader_.reset();
    const ssize_t count = recv(socket_.get(), chunk.data(), chunk.size(), 0);
    if (count == 0) return peerEnded();
    if (count < 0) {
      if (errno == EAGAIN) return;
      if (errno != EINTR) return end();
    } else if (state_ == State::open) {
      lastRead_ = queue_.now();
      deliver({chunk.begin(), chunk.begin() + count});
      // That was all for now; asking again would only hold up the reply.
      if (count < std::ssize(chunk)) return;
    }
  }
}

void HelperTCPConnection::deliver(ByteView received) {
  auto payloads = unlessItFails([&] { return decoder_.append(received); });
  if (!payloads) return end();
  std::ranges::move(*payloads, std::back_inserter(undelivered_));
  deliverWaiting();
}

void HelperTCPConnection::deliverWaiting() {
  while (state_ == State::open && !holdsBack() && !undelivered_.empty()) {
    auto envelope =
        unlessItFails([&] { return json::decode<HelperTransportEnvelope>(undelivered_.front()); });
    undelivered_.pop_front();
    if (!envelope) return end();
    ++unanswered_;
    onMessage_(std::move(*envelope), shared_from_this());
  }
}

void HelperTCPConnection::envelopeAnswered() {
  if (state_ != State::open || unanswered_ == 0) return;
  --unanswered_;
  deliverWaiting();
  if (state_ == State::open && !holdsBack() && undelivered_.empty() && !reader_) {
    // Held back, the peer was not idle.
    lastRead_ = queue_.now();
    try {
      watchInput();
    } catch (const std::system_error&) {
      return end();
    }
  }
  finishOnceAnswered();
}

void HelperTCPConnection::peerEnded() {
  // The socket stays readable for good.
  reader_.reset();
  inputEnded_ = true;
  // A connection that is finishing was waiting only for this.
  if (state_ == State::finishing) return flush();
  finishOnceAnswered();
}

void HelperTCPConnection::finishOnceAnswered() {
  // Posted, so that it comes after the replies to what the peer sent last.
  if (inputEnded_ && unanswered_ == 0 && undelivered_.empty()) finish();
}

void HelperTCPConnection::enqueue(const HelperTransportEnvelope& envelope) {
  if (state_ != State::open) return;
  const auto frame = unlessItFails([&] { return HelperTransportEnvelopeCodec::encode(envelope); });
  if (!frame || pending_.size() - written_ + frame->size() > maximumPendingByteCount) return end();
  // What was written goes only now, so that a reply sent in many pieces is not moved each time.
  pending_.erase(pending_.begin(), pending_.begin() + std::ptrdiff_t(std::exchange(written_, 0)));
  if (pending_.empty())
    pending_ = std::move(*frame);
  else
    append(pending_, *frame);
  flush();
}

void HelperTCPConnection::flush() {
  while (written_ < pending_.size()) {
    const ssize_t count =
        ::send(socket_.get(), pending_.data() + written_, pending_.size() - written_, MSG_NOSIGNAL);
    if (count > 0)
      written_ += std::size_t(count);
    else if (count < 0 && errno == EAGAIN)
      return awaitRoom();
    else if (count == 0 || errno != EINTR)
      return end();
  }
  pending_.clear();
  written_ = 0;
  writer_.reset();
  if (state_ == State::finishing) linger();
}

void HelperTCPConnection::awaitRoom() {
  if (writer_) return;
  try {
    writer_ = queue_.watch(socket_.get(), MainQueue::Readiness::writable,
                           whileAlive(&HelperTCPConnection::flush));
  } catch (const std::system_error&) {
    end();
  }
}

// Closing a socket that has unread input resets the connection, and the reset destroys whatever the
// kernel has not yet sent: usually the last reply. So we announce our end and let `read` discard
// input until the peer announces its own.
void HelperTCPConnection::linger() {
  if (inputEnded_) return end();
  if (lingerTimer_) return;
  try {
    // A connection that held back its input reads it again, to discard it.
    watchInput();
  } catch (const std::system_error&) {
    return end();
  }
  shutdown(socket_.get(), SHUT_WR);
  lingerTimer_ = queue_.after(lingerLimit, whileAlive(&HelperTCPConnection::end));
}

void HelperTCPConnection::endIfIdle() {
  if (state_ == State::open && holdsBack()) return;
  if (queue_.now() - lastRead_ >= idleLimit) end();
}

void HelperTCPConnection::end() {
  if (std::exchange(state_, State::closed) == State::closed) return;
  for (auto* source : {&reader_, &writer_, &idleTimer_, &lifetimeTimer_, &lingerTimer_})
    source->reset();
  socket_ = {};
  pending_ = Bytes();
  written_ = 0;
  decoder_ = {};
  undelivered_.clear();
  onEnd_(shared_from_this());
}

}  // namespace zavo
