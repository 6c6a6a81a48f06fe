#include "service/transport/tls_listener.h"

#include "net/tcp_socket.h"
#include "service/transport/lan_interface_catalog.h"
#include "service/transport/tls_handler.h"

namespace zavo {
namespace {

constexpr auto interfaceCheckInterval = 500ms;

}  // namespace

HelperControlTLSListener::HelperControlTLSListener(EventLoop& loop, FileDescriptor socket,
                                                   TLSContext tls, Setup setup)
    : setup_(std::move(setup)),
      loop_(loop.handle()),
      tls_(tls.release()),
      socket_(loop.context(), socket.get()),
      acceptPause_(loop.context()),
      interfaceCheck_(loop.context()) {
  socket.release();
}

void HelperControlTLSListener::start() {
  spawn(socket_.get_executor(), shared_from_this(), &HelperControlTLSListener::acceptConnections);
  spawn(socket_.get_executor(), shared_from_this(), &HelperControlTLSListener::watchInterface);
}

void HelperControlTLSListener::close() {
  error_code ignored;
  socket_.close(ignored);
  acceptPause_.cancel();
  interfaceCheck_.cancel();
  setup_.registry->closeAll(/*permanently=*/true);
}

Task HelperControlTLSListener::acceptConnections() {
  while (socket_.is_open()) {
    const auto outcome = acceptPending(socket_.native_handle(), [this](FileDescriptor socket) {
      if (confirmInterface()) admit(std::move(socket));
      return socket_.is_open();
    });
    if (outcome == AcceptOutcome::shortage) {
      acceptPause_.expires_after(acceptPauseAfterShortage);
      co_await acceptPause_.async_wait(withError);
    } else {
      co_await socket_.async_wait(asio::posix::descriptor_base::wait_read, withError);
    }
  }
}

Task HelperControlTLSListener::watchInterface() {
  while (socket_.is_open()) {
    interfaceCheck_.expires_after(interfaceCheckInterval);
    co_await interfaceCheck_.async_wait(withError);
    if (socket_.is_open()) confirmInterface();
  }
}

// Closes the listener when the interface is lost.
bool HelperControlTLSListener::confirmInterface() {
  try {
    setup_.validateBinding();
    return true;
  } catch (const SnapshotShortage&) {
    // Stopping is for good, and a shortage passes. The socket is confined to its interface anyway.
  } catch (const std::runtime_error&) {
    setup_.onInterfaceLost();
    close();
  }
  return false;
}

void HelperControlTLSListener::admit(FileDescriptor socket) {
  HelperControlTLSConnection::Pointer connection;
  try {
    connection = std::make_shared<HelperControlTLSConnection>(
        loop_, setup_.limits.maximumQueuedBytesPerConnection(),
        setup_.interfaces.boundInterface(socket.get()));
    if (!setup_.registry->reserve(connection)) return;

    TLSStream stream(socket_.get_executor(), tls_);
    adopt(stream, std::move(socket), setup_.family);
    std::make_shared<HelperControlServerHandler>(
        std::move(stream), HelperControlServerHandler::Setup{connection, setup_.registry,
                                                             setup_.limits, setup_.onEnvelope})
        ->start();
  } catch (const std::runtime_error&) {
    if (connection) setup_.registry->release(connection->id(), /*notify=*/false);
  }
}

}  // namespace zavo
