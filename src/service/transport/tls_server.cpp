#include "service/transport/tls_server.h"

#include "net/tcp_socket.h"
#include "service/transport/tls_listener.h"

namespace zavo {
namespace {

using enum HelperControlTLSServerError;

// The first reason stands.
template <class Ending>
void endOnce(std::atomic<Ending>& ending, Ending reason) {
  Ending none = Ending::none;
  ending.compare_exchange_strong(none, reason);
}

}  // namespace

HelperControlTLSServer::HelperControlTLSServer(const HelperLANInterfaceAddress& interface,
                                               std::uint16_t port, Setup setup)
    : binding_(interface.host, port),
      setup_(std::move(setup)),
      interfaceIndex_(interface.interfaceIndex),
      validateBinding_([catalog = HelperLANInterfaceCatalog(setup_.interfaces), interface, port] {
        return catalog.validatedSocketAddress(interface, port);
      }) {}

HelperControlTLSServer::HelperControlTLSServer(HelperLANBinding loopback,
                                               std::function<bool()> interfaceStillValid,
                                               Setup setup)
    : binding_(loopback),
      setup_(std::move(setup)),
      interfaceIndex_(setup_.interfaces.loopbackIndex()),
      validateBinding_([loopback, interfaceStillValid] {
        if (!isCanonicalLoopbackHost(loopback.host()) || !interfaceStillValid())
          throwError(interfaceUnavailable);
        return SocketAddress{*IPAddress::parse(loopback.host()), loopback.port()};
      }) {}

std::uint16_t HelperControlTLSServer::start(std::stop_token cancellation) {
  if (cancellation.stop_requested()) throw Cancelled();
  const std::lock_guard guard(lock_);
  if (*ending_ != Ending::none) throwError(stopped);
  if (running_) throwError(alreadyRunning);
  running_ = mapForeignErrors(startFailed, [&] { return listen(cancellation); });
  return running_->port;
}

HelperControlTLSServer::Running HelperControlTLSServer::listen(
    const std::stop_token& cancellation) {
  const SocketAddress address = requireInterface();
  if (interfaceIndex_ < 1) throwError(invalidBinding);
  if (identity().renewalNeeded(currentDate())) throwError(identityExpired);
  TLSContext tls = makeServerTLSContext(Certificate::fromDER(identity().certificateDER),
                                        P256PrivateKey::fromDER(identity().privateKeyDER));

  FileDescriptor socket = openTCPSocket(address.family());
  setup_.interfaces.bindToInterface(socket.get(), interfaceIndex_);
  listenOn(socket.get(), address, backlog);
  if (cancellation.stop_requested()) {
    *ending_ = Ending::stopped;
    throw Cancelled();
  }
  // The address may have moved to another interface while we were binding it.
  requireInterface();

  Running running{.loop = std::make_unique<EventLoop>(),
                  .port = localPort(socket.get()),
                  .boundInterfaceIndex = setup_.interfaces.boundInterface(socket.get())};
  const auto listener = std::make_shared<HelperControlTLSListener>(
      *running.loop, std::move(socket), std::move(tls),
      HelperControlTLSListener::Setup{
          .family = address.family(),
          .interfaces = setup_.interfaces,
          .limits = limits(),
          .registry = registry_,
          .validateBinding = validateBinding_,
          .onInterfaceLost = [ending = ending_] { endOnce(*ending, Ending::interfaceLost); },
          .onEnvelope = setup_.callbacks.onEnvelope,
      });
  running.listener = listener;
  listener->start();
  running.loop->start([ending = ending_, report = setup_.callbacks.onInterfaceInvalidated] {
    if (*ending == Ending::interfaceLost) report();
  });
  return running;
}

SocketAddress HelperControlTLSServer::requireInterface() const {
  return mapErrors(interfaceUnavailable, validateBinding_);
}

void HelperControlTLSServer::stop() {
  {
    const std::lock_guard guard(lock_);
    endOnce(*ending_, Ending::stopped);
    if (!running_) return;
  }
  running_->loop->handle().post([listener = running_->listener] {
    if (const auto live = listener.lock()) live->close();
  });
  running_->loop->join();
}

std::optional<std::uint16_t> HelperControlTLSServer::port() const {
  const std::lock_guard guard(lock_);
  if (!running_ || *ending_ != Ending::none) return std::nullopt;
  return running_->port;
}

std::uint32_t HelperControlTLSServer::boundInterfaceIndex() const {
  if (!port()) throwError(stopped);
  return running_->boundInterfaceIndex;
}

}  // namespace zavo
