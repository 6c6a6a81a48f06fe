#include "service/transport/tls_connection.h"

#include "crypto/random.h"
#include "service/transport/frame_codec.h"
#include "service/transport/tls_handler.h"

namespace zavo {

HelperControlTLSConnection::HelperControlTLSConnection(EventLoop::Handle loop,
                                                       std::int64_t queuedByteLimit,
                                                       std::uint32_t boundInterfaceIndex)
    : id_(randomUuid()),
      boundInterfaceIndex_(boundInterfaceIndex),
      loop_(std::move(loop)),
      gate_(queuedByteLimit) {}

bool HelperControlTLSConnection::send(const HelperTransportEnvelope& envelope) {
  auto frame = unlessItFails([&] { return HelperTransportEnvelopeCodec::encode(envelope); });
  if (!frame || !gate_.reserve(std::ssize(*frame))) {
    close();
    return false;
  }
  frames_.put(std::move(*frame));
  return true;
}

void HelperControlTLSConnection::answered() {
  withHandler(&HelperControlServerHandler::envelopeAnswered);
}

void HelperControlTLSConnection::finish() {
  if (gate_.close()) withHandler(&HelperControlServerHandler::finish);
}

void HelperControlTLSConnection::close() {
  if (markEnded()) withHandler(&HelperControlServerHandler::closeTransport);
}

bool HelperControlTLSConnection::markEnded() {
  gate_.close();
  return active_.exchange(false);
}

void HelperControlTLSConnection::withHandler(
    std::function<void(HelperControlServerHandler&)> work) {
  loop_.post([self = shared_from_this(), work = std::move(work)] {
    if (const auto handler = self->handler_.lock()) work(*handler);
  });
}

}  // namespace zavo
