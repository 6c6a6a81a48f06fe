#include "service/transport/tls_connection.h"

#include <sys/eventfd.h>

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
      gate_(queuedByteLimit),
      doorbell_(std::make_shared<const FileDescriptor>(
          checkSystemCall("eventfd", eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)))) {}

bool HelperControlTLSConnection::send(const HelperTransportEnvelope& envelope) {
  auto frame = unlessItFails([&] { return HelperTransportEnvelopeCodec::encode(envelope); });
  if (!frame || !gate_.reserve(std::ssize(*frame))) {
    close();
    return false;
  }
  std::shared_ptr<const FileDescriptor> ring;
  {
    const std::lock_guard guard(framesLock_);
    if (!doorbell_) return true;
    if (frames_.empty()) ring = doorbell_;
    frames_.push_back(std::move(*frame));
  }
  if (ring) eventfd_write(ring->get(), 1);
  return true;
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

std::vector<Bytes> HelperControlTLSConnection::takeFrames() {
  const std::lock_guard guard(framesLock_);
  return std::exchange(frames_, {});
}

void HelperControlTLSConnection::dropFrames() {
  const std::lock_guard guard(framesLock_);
  frames_.clear();
  doorbell_.reset();
}

}  // namespace zavo
