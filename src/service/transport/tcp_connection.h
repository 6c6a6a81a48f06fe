// One connection of the plain control listener. `send`, `answered`, `finish` and `cancel` may be
// called from any thread and only post work; everything else happens on the main queue.
//
// It reads no further while `maximumUnansweredEnvelopes` of its envelopes wait for their answers,
// and when the peer ends its side it finishes once every envelope that came before is answered.
// No fault is reported as such, to the owner or to the peer: the connection ends, once.
#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <memory>

#include "base/file_descriptor.h"
#include "platform/main_queue.h"
#include "service/transport/connection_key.h"
#include "service/transport/frame_codec.h"
#include "service/transport/unanswered_limit.h"

namespace zavo {

class HelperTCPConnection : public std::enable_shared_from_this<HelperTCPConnection> {
 public:
  using Pointer = std::shared_ptr<HelperTCPConnection>;
  using OnMessage = std::function<void(HelperTransportEnvelope, const Pointer&)>;
  using OnEnd = std::function<void(const Pointer&)>;

  static constexpr Seconds idleLimit = 135s;
  static constexpr Seconds idleCheckInterval = 5s;
  // A little longer than the longest session.
  static constexpr Seconds lifetime = 1'810s;
  // How long a finished connection waits for the peer's end.
  static constexpr Seconds lingerLimit = 2s;
  static constexpr std::size_t maximumPendingByteCount = 2'097'152;

  ConnectionKey key() const { return key_; }

  // Dropped silently once the connection is finishing or has ended.
  void send(HelperTransportEnvelope envelope);
  void send(SignedHelperMessage message) { send(HelperTransportEnvelope{std::move(message)}); }
  // The owner has answered one envelope, or has done with it.
  void answered();
  // Delivers nothing more, and ends when the peer has had what was sent.
  void finish();
  // Ends at once, dropping what is not yet written.
  void cancel();

 private:
  friend class HelperTCPServer;

  enum class State { open, finishing, closed };

  HelperTCPConnection(FileDescriptor socket, MainQueue& queue, OnMessage onMessage, OnEnd onEnd);

  MainQueue::Work whileAlive(void (HelperTCPConnection::*step)());
  void start();
  void read();
  void deliver(ByteView received);
  void deliverWaiting();
  void envelopeAnswered();
  bool holdsBack() const { return unanswered_ >= maximumUnansweredEnvelopes; }
  void watchInput();
  void peerEnded();
  void finishOnceAnswered();
  void enqueue(const HelperTransportEnvelope& envelope);
  void flush();
  void awaitRoom();
  void linger();
  void endIfIdle();
  void end();

  const ConnectionKey key_ = nextConnectionKey();
  MainQueue& queue_;
  const OnMessage onMessage_;
  const OnEnd onEnd_;

  FileDescriptor socket_;
  State state_ = State::open;
  HelperTransportFrameDecoder decoder_;
  // Cut from the stream but not yet handed over, while the owner has too many to answer.
  std::deque<Bytes> undelivered_;
  std::size_t unanswered_ = 0;
  bool inputEnded_ = false;
  Bytes pending_;
  // The part of `pending_` that the socket has taken.
  std::size_t written_ = 0;
  Uptime lastRead_;

  // After the socket, so that they stop watching it before it closes.
  MainQueue::Subscription reader_;
  MainQueue::Subscription writer_;
  MainQueue::Subscription idleTimer_;
  MainQueue::Subscription lifetimeTimer_;
  MainQueue::Subscription lingerTimer_;
};

}  // namespace zavo
