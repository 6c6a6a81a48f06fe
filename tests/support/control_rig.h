// Either control server with an owner that writes down what it is told and, unless a test says
// otherwise, echoes. For the private desktop, where the ports are free.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "companion/control_tls_client.h"
#include "platform/linux/kernel_network_interfaces.h"
#include "service/transport/connection_handle.h"
#include "service/transport/tcp_server.h"
#include "service/transport/tls_server.h"
#include "support/queue_thread.h"
#include "support/raw_peer.h"
#include "support/system.h"

namespace zavo {

class ControlRig {
 public:
  using Handle = HelperControlConnectionHandle;

  static constexpr std::uint16_t port = 5910;

  virtual ~ControlRig() = default;

  // Each makes or drops a whole server.
  virtual void start() = 0;
  virtual void stop() = 0;
  virtual void disconnectAll() = 0;
  virtual std::size_t connectionLimit() const = 0;
  // Whatever has to follow the TCP handshake.
  [[nodiscard]] virtual bool greet(RawPeer& peer) = 0;
  // Moves the server's clock on, where that is not the real one.
  virtual void letPass(Seconds) {}

  // Connected and greeted.
  RawPeer connect();
  // Also known to the server: it has had one envelope echoed.
  RawPeer connectAndEcho();
  [[nodiscard]] static bool echoes(RawPeer& peer);

  // Set before `start`.
  std::function<void(const HelperTransportEnvelope&, const Handle&)> respond =
      [](const auto& envelope, const Handle& connection) { connection.send(envelope); };
  // Whether `received` and `senders` are kept. They grow with every envelope.
  bool recordsEnvelopes = true;
  // Whether each envelope counts as answered once `respond` returns; otherwise the test tells the
  // connection through its handle.
  bool answersAtOnce = true;

  Journal<HelperTransportEnvelope> received;
  // Where each of them came from.
  Journal<Handle> senders;
  // One for each call of the disconnect callback.
  Journal<std::string> ended;

 protected:
  void deliver(const HelperTransportEnvelope& envelope, const Handle& connection);
};

class TCPRig final : public ControlRig {
 public:
  ~TCPRig() override { stop(); }

  void start() override;
  void stop() override;
  void disconnectAll() override;
  std::size_t connectionLimit() const override { return 16; }
  bool greet(RawPeer&) override { return true; }
  void letPass(Seconds time) override { main.advance(time); }

  HelperTCPServer::Callbacks callbacks();

  Journal<HelperTCPServerState> states;
  QueueThread main;
  std::unique_ptr<HelperTCPServer> server;
};

class TLSRig final : public ControlRig {
 public:
  TLSRig();
  ~TLSRig() override { stop(); }

  void start() override;
  void stop() override { server.reset(); }
  void disconnectAll() override { server->disconnectAll(); }
  std::size_t connectionLimit() const override { return 4; }
  bool greet(RawPeer& peer) override { return peer.startTLS(); }

  // A server on loopback that is not yet started.
  void make(std::string host = "127.0.0.1");
  HelperControlTLSServer::Setup setup();
  HelperLANSetupDescriptor descriptor(std::string host = "127.0.0.1") const;

  // Set before `make` or `setup`.
  HelperControlTLSIdentity identity;
  HelperControlTLSServerLimits::Fields limits{4, 2'097'152, 120s, 150s, 120s};
  std::function<bool()> interfaceStillValid = [] { return true; };

  // How many connections had been reported each time that the interface was.
  Journal<std::size_t> invalidations;
  KernelNetworkInterfaces interfaces;
  std::unique_ptr<HelperControlTLSServer> server;
};

// Long enough never to be the reason that a test ends.
inline const HelperControlTLSClientTimeouts patientTimeouts(30s, 30s, 30s);

}  // namespace zavo
