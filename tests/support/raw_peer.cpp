#include "support/raw_peer.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/ssl.h>
#include <poll.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

#include "crypto/tls_context.h"

namespace zavo {
namespace {

constexpr timeval patience{.tv_sec = 30};

// The socket under a peer's TLS, as a server's event loop reads and writes it. It reads whatever
// has come, rather than the exact lengths that TLS asks for, which would take two reads for every
// record. And it writes as the peer does without TLS: a connection that the other end has closed
// must not raise SIGPIPE, which would end a server that leaves it on; shielding the signal around
// each write would cost three system calls, more than a small write itself.
struct TLSSocket {
  int descriptor;
  // What came and TLS has not asked for yet: bytes `begin` to `end`.
  std::array<char, 17'408> input;
  std::size_t begin = 0;
  std::size_t end = 0;
};

TLSSocket& socketOf(BIO* bio) { return *static_cast<TLSSocket*>(BIO_get_data(bio)); }

int settled(BIO* bio, ssize_t count, void (*retry)(BIO*)) {
  BIO_clear_retry_flags(bio);
  if (count < 0 && (errno == EAGAIN || errno == EINTR)) retry(bio);
  return static_cast<int>(count);
}

int readSocket(BIO* bio, char* data, int length) {
  TLSSocket& socket = socketOf(bio);
  if (socket.begin == socket.end) {
    const ssize_t count = recv(socket.descriptor, socket.input.data(), socket.input.size(), 0);
    if (count <= 0) return settled(bio, count, &BIO_set_retry_read);
    socket.begin = 0;
    socket.end = static_cast<std::size_t>(count);
  }
  BIO_clear_retry_flags(bio);
  const std::size_t given = std::min(static_cast<std::size_t>(length), socket.end - socket.begin);
  std::memcpy(data, socket.input.data() + socket.begin, given);
  socket.begin += given;
  return static_cast<int>(given);
}

bool attach(SSL* tls, int descriptor) {
  static BIO_METHOD* const method = [] {
    BIO_METHOD* made = BIO_meth_new(BIO_TYPE_SOCKET, "socket of a test peer");
    BIO_meth_set_write(made, [](BIO* bio, const char* data, int length) {
      return settled(bio, ::send(socketOf(bio).descriptor, data, length, MSG_NOSIGNAL),
                     &BIO_set_retry_write);
    });
    BIO_meth_set_read(made, readSocket);
    BIO_meth_set_ctrl(
        made, [](BIO*, int command, long, void*) -> long { return command == BIO_CTRL_FLUSH; });
    BIO_meth_set_destroy(made, [](BIO* bio) {
      delete &socketOf(bio);
      return 1;
    });
    return made;
  }();
  BIO* bio = BIO_new(method);
  if (!bio) return false;
  BIO_set_data(bio, new TLSSocket{.descriptor = descriptor});
  BIO_set_init(bio, 1);
  // Owned by the connection, which takes one reference for both directions.
  SSL_set_bio(tls, bio, bio);
  return true;
}

std::shared_ptr<SSL> makeTLS(const TLSContext& context, RawPeer::TLSVersion highest) {
  std::shared_ptr<SSL> tls(SSL_new(context.get()), SSL_free);
  SSL_set_min_proto_version(tls.get(), TLS1_2_VERSION);
  SSL_set_max_proto_version(tls.get(), static_cast<std::uint16_t>(highest));
  return tls;
}

TLSContext trustingContext() {
  return makeClientTLSContext([](ByteView) { return true; });
}

}  // namespace

RawPeer::RawPeer() : RawPeer(FileDescriptor(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0))) {}

RawPeer::RawPeer(FileDescriptor socket) : socket_(std::move(socket)) {
  const int on = 1;
  setsockopt(socket_.get(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  for (int option : {SO_RCVTIMEO, SO_SNDTIMEO})
    setsockopt(socket_.get(), SOL_SOCKET, option, &patience, sizeof patience);
}

RawPeer RawPeer::acceptedFrom(int listener) {
  pollfd readable{.fd = listener, .events = POLLIN};
  poll(&readable, 1, patience.tv_sec * 1000);
  return RawPeer(
      FileDescriptor(checkSystemCall("accept", accept4(listener, nullptr, nullptr, SOCK_CLOEXEC))));
}

void RawPeer::shrinkReceiveBuffer() {
  const int bytes = 4'096;
  setsockopt(socket_.get(), SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes);
}

bool RawPeer::connect(std::uint16_t port, std::string_view host) {
  const auto address = SocketAddress{*IPAddress::parse(host), port}.native();
  return ::connect(socket_.get(), address.get(), address.length) == 0;
}

bool RawPeer::startTLS(TLSVersion highest) {
  tls_ = makeTLS(trustingContext(), highest);
  return attach(tls_.get(), socket_.get()) && SSL_connect(tls_.get()) == 1;
}

bool RawPeer::serveTLS(const HelperControlTLSIdentity& identity, TLSVersion highest) {
  tls_ = makeTLS(makeServerTLSContext(Certificate::fromDER(identity.certificateDER),
                                      P256PrivateKey::fromDER(identity.privateKeyDER)),
                 highest);
  return attach(tls_.get(), socket_.get()) && SSL_accept(tls_.get()) == 1;
}

Bytes RawPeer::clientHello() {
  const auto tls = makeTLS(trustingContext(), TLSVersion::v13);
  SSL_set_bio(tls.get(), BIO_new(BIO_s_mem()), BIO_new(BIO_s_mem()));
  SSL_connect(tls.get());
  const std::uint8_t* written = nullptr;
  std::size_t length = 0;
  BIO_mem_contents(SSL_get_wbio(tls.get()), &written, &length);
  return Bytes(written, written + length);
}

bool RawPeer::send(ByteView bytes) {
  if (!tls_)
    return ::send(socket_.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL) == std::ssize(bytes);
  return SSL_write(tls_.get(), bytes.data(), static_cast<int>(bytes.size())) > 0;
}

void RawPeer::endOutput() { shutdown(socket_.get(), SHUT_WR); }

void RawPeer::abort() {
  const linger reset{.l_onoff = 1, .l_linger = 0};
  setsockopt(socket_.get(), SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
  socket_ = {};
}

std::optional<HelperTransportEnvelope> RawPeer::receive() {
  const auto payload = receivePayload();
  if (!payload) return std::nullopt;
  return json::decode<HelperTransportEnvelope>(*payload);
}

std::optional<Bytes> RawPeer::receivePayload() {
  while (payloads_.empty())
    if (!readMore()) return std::nullopt;
  Bytes payload = std::move(payloads_.front());
  payloads_.pop_front();
  return payload;
}

RawPeer::Ending RawPeer::awaitEnd() {
  // What still comes need not be frames: a stream port, say, speaks records.
  discarding_ = true;
  while (ending_ == Ending::none && readMore()) payloads_.clear();
  return ending_;
}

bool RawPeer::readMore() {
  // A chunk's frame is about 240 KB, which took fifteen reads of 16 KiB. Over TLS a read gives
  // one record at most.
  std::uint8_t chunk[65'536];
  errno = 0;
  const ssize_t count = tls_ ? SSL_read(tls_.get(), chunk, sizeof chunk)
                             : recv(socket_.get(), chunk, sizeof chunk, 0);
  if (count > 0 && discarding_) return true;
  if (count > 0) {
    for (Bytes& payload : decoder_.append({chunk, chunk + count}))
      payloads_.push_back(std::move(payload));
    return true;
  }
  if (errno == EAGAIN) return false;
  const bool orderly = tls_ ? SSL_get_shutdown(tls_.get()) & SSL_RECEIVED_SHUTDOWN : count == 0;
  ending_ = orderly ? Ending::orderly : Ending::abrupt;
  return false;
}

}  // namespace zavo
