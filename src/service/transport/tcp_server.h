// The control listener without TLS. It binds only loopback or a Tailscale address.
// Main thread only, and so are its callbacks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <variant>

#include "service/transport/tcp_connection.h"

namespace zavo {

struct HelperTCPServerState {
  struct Ready {
    std::uint16_t port;
    bool operator==(const Ready&) const = default;
  };
  enum Plain : std::uint8_t { starting, failed, cancelled };

  std::variant<Ready, Plain> value;

  bool operator==(const HelperTCPServerState&) const = default;
};

struct HelperTCPServerError {
  struct SystemCall {
    std::string stage;
    // An errno value.
    int code;
    bool operator==(const SystemCall&) const = default;
  };
  enum Plain : std::uint8_t { invalidPort, invalidBindAddress, socketFailure };
  using Case = std::variant<SystemCall, Plain>;

  Case value;

  bool operator==(const HelperTCPServerError&) const = default;
};

std::string describe(const HelperTCPServerError& error);
[[noreturn]] void throwError(HelperTCPServerError::Case value);

class HelperTCPServer {
 public:
  static constexpr int backlog = 16;
  // One more is closed without the owner hearing of it.
  static constexpr std::size_t maximumConnections = 16;

  struct Callbacks {
    // From within `start` and `cancel`.
    std::function<void(HelperTCPServerState)> onStateChange;
    // Once for every connection, even when the server has gone by then.
    HelperTCPConnection::OnEnd onDisconnect;
    HelperTCPConnection::OnMessage onMessage;
  };

  // Throws `invalidPort` or `invalidBindAddress`.
  HelperTCPServer(std::uint16_t port, std::string bindHost, MainQueue& queue, Callbacks callbacks);
  HelperTCPServer(const HelperTCPServer&) = delete;
  HelperTCPServer& operator=(const HelperTCPServer&) = delete;
  // Ends every connection, and reports no state.
  ~HelperTCPServer() { disconnectAll(); }

  std::uint16_t port() const { return port_; }
  const std::string& bindHost() const { return bindHost_; }

  // Does nothing when already listening. May be called again after a failure or `cancel`.
  void start();
  void cancel();
  // Goes on listening.
  void disconnectAll();

 private:
  using Sessions = std::map<ConnectionKey, HelperTCPConnection::Pointer>;

  void listen();
  void watchListener();
  void pauseListener();
  void admit(FileDescriptor socket);

  const std::uint16_t port_;
  const std::string bindHost_;
  MainQueue& queue_;
  const Callbacks callbacks_;
  // Shared, so that a connection which outlives the server can tell.
  const std::shared_ptr<Sessions> sessions_ = std::make_shared<Sessions>();

  FileDescriptor listener_;
  // The watch on the listener or, while descriptors are short, the timer that resumes it.
  MainQueue::Subscription source_;
};

}  // namespace zavo
