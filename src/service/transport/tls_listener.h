// The listening socket of a running `HelperControlTLSServer`: accepts connections and watches the
// interface. The server's thread only, once started. Its pending operations own it.
#pragma once

#include <boost/asio/posix/stream_descriptor.hpp>
#include <functional>
#include <memory>

#include "crypto/tls_context.h"
#include "net/asio.h"
#include "platform/network_interfaces.h"
#include "service/transport/connection_registry.h"
#include "service/transport/tls_server_limits.h"

namespace zavo {

class HelperControlTLSListener : public std::enable_shared_from_this<HelperControlTLSListener> {
 public:
  struct Setup {
    int family;
    const NetworkInterfaces& interfaces;
    HelperControlTLSServerLimits limits;
    std::shared_ptr<HelperControlConnectionRegistry> registry;
    // Throws when the address may no longer be served.
    std::function<void()> validateBinding;
    // Just before the listener closes itself for that reason.
    std::function<void()> onInterfaceLost;
    HelperControlTLSConnection::OnEnvelope onEnvelope;
  };

  HelperControlTLSListener(EventLoop& loop, FileDescriptor socket, TLSContext tls, Setup setup);

  void start();
  // Closes every connection too, after which the loop runs out of work.
  void close();

 private:
  Task acceptConnections();
  Task watchInterface();
  bool confirmInterface();
  void admit(FileDescriptor socket);

  const Setup setup_;
  const EventLoop::Handle loop_;
  asio::ssl::context tls_;
  asio::posix::stream_descriptor socket_;
  asio::steady_timer acceptPause_;
  asio::steady_timer interfaceCheck_;
};

}  // namespace zavo
