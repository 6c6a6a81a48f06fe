// The LAN control listener: TLS 1.3 on one address of one interface, on a thread of its own. It
// stops by itself when that address goes. Once stopped it never listens again.
//
// Any thread. Callbacks run with no lock held, must not block, and may call back in.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>

#include "core/pairing/lan_endpoint.h"
#include "service/transport/connection_registry.h"
#include "service/transport/lan_interface_catalog.h"
#include "service/transport/tls_server_limits.h"
#include "service/trust/tls_identity.h"

namespace zavo {

class HelperControlTLSListener;

enum class HelperControlTLSServerError {
  invalidBinding,
  // Or not yet valid.
  identityExpired,
  startFailed,
  alreadyRunning,
  stopped,
  interfaceUnavailable,
};

class HelperControlTLSServer {
 public:
  static constexpr int backlog = 16;

  struct Callbacks {
    // At most once, on the server's thread, after every connection has been reported.
    std::function<void()> onInterfaceInvalidated;
    // On the server's thread.
    HelperControlTLSConnection::OnEnvelope onEnvelope;
    // On the server's thread, or on that of the caller of `disconnectAll`.
    HelperControlConnectionRegistry::OnDisconnect onDisconnect;
  };

  struct Setup {
    const NetworkInterfaces& interfaces;
    HelperControlTLSIdentity identity;
    HelperControlTLSServerLimits limits;
    Callbacks callbacks;
  };

  // Throws the binding's `HelperLANSetupError`.
  HelperControlTLSServer(const HelperLANInterfaceAddress& interface, std::uint16_t port,
                         Setup setup);
  // On 127.0.0.1 or ::1, for as long as `interfaceStillValid` says so.
  HelperControlTLSServer(HelperLANBinding loopback, std::function<bool()> interfaceStillValid,
                         Setup setup);
  ~HelperControlTLSServer() { stop(); }

  const HelperLANBinding& binding() const { return binding_; }
  const HelperControlTLSIdentity& identity() const { return setup_.identity; }
  const HelperControlTLSServerLimits& limits() const { return setup_.limits; }

  // Returns the bound port, having waited for nothing. Throws `HelperControlTLSServerError`, after
  // which it may be tried again, or `Cancelled`, which stops the server if the start had begun.
  std::uint16_t start(std::stop_token cancellation = {});
  // Returns when every connection has been reported and the thread has ended; inside a callback on
  // that thread it can only begin the stop.
  void stop();
  // Goes on listening.
  void disconnectAll() { registry_->closeAll(/*permanently=*/false); }

  std::optional<std::uint16_t> port() const;
  // As the kernel reported it for the listening socket. Throws `stopped` when not listening.
  std::uint32_t boundInterfaceIndex() const;

 private:
  struct Running {
    std::unique_ptr<EventLoop> loop;
    std::weak_ptr<HelperControlTLSListener> listener;
    std::uint16_t port;
    std::uint32_t boundInterfaceIndex;
  };

  SocketAddress requireInterface() const;
  Running listen(const std::stop_token& cancellation);

  const HelperLANBinding binding_;
  const Setup setup_;
  const std::uint32_t interfaceIndex_;
  const std::function<SocketAddress()> validateBinding_;
  const std::shared_ptr<HelperControlConnectionRegistry> registry_ =
      std::make_shared<HelperControlConnectionRegistry>(limits().maximumConnections(),
                                                        setup_.callbacks.onDisconnect);

  enum class Ending { none, stopped, interfaceLost };
  // Shared with the thread, which outlives a server that is destroyed inside a callback.
  const std::shared_ptr<std::atomic<Ending>> ending_ = std::make_shared<std::atomic<Ending>>();

  // Held throughout a start, so that a stop comes before it or after it.
  mutable std::mutex lock_;
  // Set once, by the start that succeeds.
  std::optional<Running> running_;
};

}  // namespace zavo
