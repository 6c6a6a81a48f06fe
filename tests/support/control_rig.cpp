#include "support/control_rig.h"

#include <stdexcept>

#include "service/trust/tls_identity_store.h"
#include "support/samples.h"

namespace zavo {

RawPeer ControlRig::connect() {
  RawPeer peer;
  if (!peer.connect(port) || !greet(peer))
    throw std::runtime_error("the server refused a connection");
  return peer;
}

RawPeer ControlRig::connectAndEcho() {
  RawPeer peer = connect();
  if (!echoes(peer)) throw std::runtime_error("the server did not answer");
  return peer;
}

bool ControlRig::echoes(RawPeer& peer) {
  return peer.send(sample::frames(1)) && peer.receive() == sample::envelope();
}

void ControlRig::deliver(const HelperTransportEnvelope& envelope, const Handle& connection) {
  if (recordsEnvelopes) {
    senders.add(connection);
    received.add(envelope);
  }
  respond(envelope, connection);
  if (answersAtOnce) connection.answered();
}

HelperTCPServer::Callbacks TCPRig::callbacks() {
  return {
      .onStateChange = [this](HelperTCPServerState state) { states.add(state); },
      .onDisconnect =
          [this](const auto& connection) {
            ended.add(std::to_string(static_cast<std::uint64_t>(connection->key())));
          },
      .onMessage = [this](const auto& envelope,
                          const auto& connection) { deliver(envelope, Handle::tcp(connection)); },
  };
}

void TCPRig::start() {
  main.sync([this] {
    server = std::make_unique<HelperTCPServer>(port, "127.0.0.1", main.queue(), callbacks());
    server->start();
  });
}

void TCPRig::stop() {
  main.sync([this] { server.reset(); });
  main.sync([] {});
}

void TCPRig::disconnectAll() {
  main.sync([this] { server->disconnectAll(); });
}

TLSRig::TLSRig() : identity(HelperControlTLSIdentityStore::generate(currentDate())) {}

HelperControlTLSServer::Setup TLSRig::setup() {
  return {interfaces,
          identity,
          HelperControlTLSServerLimits(limits),
          {
              .onInterfaceInvalidated = [this] { invalidations.add(ended.size()); },
              .onEnvelope =
                  [this](const auto& envelope, const auto& connection) {
                    deliver(envelope, Handle::tls(connection));
                  },
              .onDisconnect = [this](const Uuid& id) { ended.add(id.text()); },
          }};
}

void TLSRig::make(std::string host) {
  server = std::make_unique<HelperControlTLSServer>(
      HelperLANBinding::testingLoopback(std::move(host), port), interfaceStillValid, setup());
}

void TLSRig::start() {
  make();
  server->start();
}

HelperLANSetupDescriptor TLSRig::descriptor(std::string host) const {
  return HelperLANSetupDescriptor::testingLoopback(std::move(host), port,
                                                   identity.certificateSHA256, sample::helper());
}

}  // namespace zavo
