#include "service/transport/tcp_server.h"

#include <fmt/core.h>

#include "base/overloaded.h"
#include "net/tcp_socket.h"
#include "service/transport/tailscale_address.h"

namespace zavo {

std::string describe(const HelperTCPServerError& error) {
  return std::visit(Overloaded{
                        [](const HelperTCPServerError::SystemCall& call) {
                          return fmt::format("systemCall(stage: {}, code: {})", call.stage,
                                             call.code);
                        },
                        [](HelperTCPServerError::Plain plain) { return describe(plain); },
                    },
                    error.value);
}

void throwError(HelperTCPServerError::Case value) {
  throw Error(HelperTCPServerError{std::move(value)});
}

HelperTCPServer::HelperTCPServer(std::uint16_t port, std::string bindHost, MainQueue& queue,
                                 Callbacks callbacks)
    : port_(port), bindHost_(std::move(bindHost)), queue_(queue), callbacks_(std::move(callbacks)) {
  if (port_ == 0) throwError(HelperTCPServerError::invalidPort);
  if (!isPlainBindHost(bindHost_)) throwError(HelperTCPServerError::invalidBindAddress);
}

void HelperTCPServer::start() {
  if (listener_) return;
  callbacks_.onStateChange({HelperTCPServerState::starting});
  try {
    listen();
  } catch (const Error<HelperTCPServerError>&) {
    callbacks_.onStateChange({HelperTCPServerState::failed});
    throw;
  }
  watchListener();
  callbacks_.onStateChange({HelperTCPServerState::Ready{port_}});
}

void HelperTCPServer::cancel() {
  source_.reset();
  listener_ = {};
  disconnectAll();
  callbacks_.onStateChange({HelperTCPServerState::cancelled});
}

void HelperTCPServer::disconnectAll() {
  for (const auto& [key, connection] : std::exchange(*sessions_, {})) connection->cancel();
}

void HelperTCPServer::listen() {
  const auto address = IPAddress::parse(bindHost_);
  if (!address) throwError(HelperTCPServerError::invalidBindAddress);
  try {
    FileDescriptor socket = openTCPSocket(AF_INET);
    listenOn(socket.get(), {*address, port_}, backlog);
    listener_ = std::move(socket);
  } catch (const SocketError& error) {
    throwError(HelperTCPServerError::SystemCall{error.stage, error.code().value()});
  }
}

void HelperTCPServer::watchListener() {
  const auto accept = [this] {
    const auto outcome = acceptPending(listener_.get(), [this](FileDescriptor socket) {
      admit(std::move(socket));
      return true;
    });
    if (outcome == AcceptOutcome::shortage) pauseListener();
  };
  try {
    source_ = queue_.watch(listener_.get(), MainQueue::Readiness::readable, accept);
  } catch (const std::system_error&) {
    pauseListener();
  }
}

void HelperTCPServer::pauseListener() {
  source_ = queue_.after(acceptPauseAfterShortage, [this] { watchListener(); });
}

void HelperTCPServer::admit(FileDescriptor socket) {
  if (sessions_->size() >= maximumConnections) return;
  auto onEnd = [sessions = std::weak_ptr(sessions_),
                onDisconnect = callbacks_.onDisconnect](const HelperTCPConnection::Pointer& ended) {
    if (const auto live = sessions.lock()) live->erase(ended->key());
    onDisconnect(ended);
  };
  const HelperTCPConnection::Pointer connection(
      new HelperTCPConnection(std::move(socket), queue_, callbacks_.onMessage, std::move(onEnd)));
  try {
    connection->start();
    sessions_->emplace(connection->key(), connection);
  } catch (const std::system_error&) {
    // The system has no room to watch it, so it is closed like one over the limit.
  }
}

}  // namespace zavo
