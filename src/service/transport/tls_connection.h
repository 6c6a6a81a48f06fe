// The owner's end of one connection of the LAN listener. Any thread; the work is done by the
// connection's `HelperControlServerHandler` on the listener's. It may outlive both.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

#include "core/control/envelope.h"
#include "net/event_loop.h"
#include "net/loop_inbox.h"
#include "service/transport/connection_key.h"
#include "service/transport/send_gate.h"

namespace zavo {

class HelperControlServerHandler;

class HelperControlTLSConnection : public std::enable_shared_from_this<HelperControlTLSConnection> {
 public:
  using Pointer = std::shared_ptr<HelperControlTLSConnection>;
  using OnEnvelope = std::function<void(HelperTransportEnvelope, const Pointer&)>;

  // How long a finished connection gets to flush and to see the peer's end.
  static constexpr Seconds finishLimit = 2s;

  HelperControlTLSConnection(EventLoop::Handle loop, std::int64_t queuedByteLimit,
                             std::uint32_t boundInterfaceIndex);

  // What `onDisconnect` reports.
  const Uuid& id() const { return id_; }
  ConnectionKey key() const { return key_; }
  // As the kernel reported it for the accepted socket.
  std::uint32_t boundInterfaceIndex() const { return boundInterfaceIndex_; }
  // False before `onDisconnect` is called, so an owner can tell an envelope that arrives after it.
  bool isActive() const { return active_; }

  // Returns false, having closed the connection, if the envelope is too large, is over the budget
  // or comes after `finish`.
  bool send(const HelperTransportEnvelope& envelope);
  void send(SignedHelperMessage message) { send(HelperTransportEnvelope{std::move(message)}); }
  // The owner has answered one envelope, or has done with it: the connection reads on once few
  // enough wait, and finishes once the peer has ended its side and every envelope is answered.
  void answered();
  // Writes what was accepted and ends TLS in order.
  void finish();
  // Ends at once, with no TLS alert.
  void close();

 private:
  friend HelperControlServerHandler;

  // Returns whether it was active.
  bool markEnded();
  void withHandler(std::function<void(HelperControlServerHandler&)> work);

  const Uuid id_;
  const ConnectionKey key_ = nextConnectionKey();
  const std::uint32_t boundInterfaceIndex_;
  const EventLoop::Handle loop_;
  HelperControlSendGate gate_;
  std::atomic<bool> active_ = true;

  // Frames reach the handler through this rather than through the loop's own queue. Bounded by
  // the gate.
  LoopInbox<Bytes> frames_;
  // The listener's thread only.
  std::weak_ptr<HelperControlServerHandler> handler_;
};

}  // namespace zavo
