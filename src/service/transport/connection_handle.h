// One control connection, whichever transport carries it. Any thread; every operation returns at
// once, and a failure shows only as the server's disconnect callback. Copies keep the connection.
#pragma once

#include <functional>

#include "service/transport/tcp_connection.h"
#include "service/transport/tls_connection.h"

namespace zavo {

struct HelperControlConnectionHandle {
  static HelperControlConnectionHandle tcp(const HelperTCPConnection::Pointer& connection);
  static HelperControlConnectionHandle tls(const HelperControlTLSConnection::Pointer& connection);

  ConnectionKey id;
  std::function<void(HelperTransportEnvelope)> write;
  // One envelope that came on the connection has been answered, or done with. The connection reads
  // no further while too many wait, and once the peer has ended its side it finishes when all are
  // answered.
  std::function<void()> answered;
  std::function<void()> finishConnection;
  std::function<void()> cancelConnection;

  void send(HelperTransportEnvelope envelope) const { write(std::move(envelope)); }
  void send(SignedHelperMessage message) const { write({std::move(message)}); }
  // After what was sent has been written.
  void finish() const { finishConnection(); }
  // At once.
  void cancel() const { cancelConnection(); }
};

}  // namespace zavo
