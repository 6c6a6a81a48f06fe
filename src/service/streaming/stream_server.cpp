#include "service/streaming/stream_server.h"

#include <netinet/in.h>

#include <boost/asio/posix/stream_descriptor.hpp>
#include <charconv>
#include <mutex>
#include <vector>

#include "crypto/certificate.h"
#include "crypto/digest.h"
#include "crypto/random.h"
#include "crypto/tls_context.h"
#include "net/event_loop.h"
#include "net/tcp_socket.h"
#include "service/streaming/stream_connection.h"

namespace zavo {
namespace {

using enum VideoStreamServerError;

// "127.0.0.1", or an address of the range that Tailscale gives out, 100.64.0.0/10.
bool isServableHost(const std::string& host) {
  if (host == "127.0.0.1") return true;
  int parts[4];
  const char* at = host.data();
  const char* end = host.data() + host.size();
  for (int index = 0; index < 4; ++index) {
    if (index > 0) {
      if (at == end || *at != '.') return false;
      ++at;
    }
    const auto parsed = std::from_chars(at, end, parts[index]);
    if (parsed.ec != std::errc() || parsed.ptr == at || parts[index] < 0 || parts[index] > 255)
      return false;
    at = parsed.ptr;
  }
  return at == end && parts[0] == 100 && parts[1] >= 64 && parts[1] <= 127;
}

std::uint16_t listenAndReadPort(int socket, const SocketAddress& address) {
  try {
    listenOn(socket, address, VideoStreamTLSServer::backlog);
    const std::uint16_t port = localPort(socket);
    if (port == 0) throwError(socketFailure);
    return port;
  } catch (const SocketError&) {
    throwError(socketFailure);
  }
}

std::int64_t millisecondsOf(Date date) { return HelperWireFormats::dateMilliseconds(date); }

}  // namespace

// What lives on the server's thread, and outlives the server object until that thread ends.
struct VideoStreamTLSServer::Internals {
  Internals(FileDescriptor socket, int family, TLSContext tls)
      : tls(tls.release()),
        listener(loop.context(), socket.release()),
        family(family),
        unclaimedTimer(loop.context()),
        sessionTimer(loop.context()) {}

  Task acceptConnections();
  void admit(FileDescriptor socket);
  void shutDown();

  EventLoop loop;
  asio::ssl::context tls;
  asio::posix::stream_descriptor listener;
  const int family;
  asio::steady_timer unclaimedTimer;
  asio::steady_timer sessionTimer;
  std::shared_ptr<VideoStreamServerRun> run = std::make_shared<VideoStreamServerRun>();
  std::shared_ptr<VideoStreamAdmission> admission;
  std::weak_ptr<VideoStreamConnection> connection;
  std::optional<HelperLANInterfaceAddress> lanInterface;
  const NetworkInterfaces* interfaces = nullptr;
  std::optional<VideoStreamConnection::Setup> connectionSetup;

  std::mutex lock;
  bool ended = false;
  std::vector<std::function<void()>> waiters;
  // Holds the server until its thread has ended.
  std::shared_ptr<VideoStreamTLSServer> self;
};

Task VideoStreamTLSServer::Internals::acceptConnections() {
  while (listener.is_open()) {
    const auto outcome = acceptPending(listener.native_handle(), [this](FileDescriptor socket) {
      admit(std::move(socket));
      return listener.is_open();
    });
    if (outcome == AcceptOutcome::shortage) {
      asio::steady_timer pause(loop.context(), acceptPauseAfterShortage);
      co_await pause.async_wait(withError);
    } else {
      co_await listener.async_wait(asio::posix::descriptor_base::wait_read, withError);
    }
  }
}

void VideoStreamTLSServer::Internals::admit(FileDescriptor socket) {
  // An interface that has gone since the offer serves nobody; the unclaimed limit ends the run.
  if (lanInterface && !unlessItFails([&] {
        return HelperLANInterfaceCatalog(*interfaces).validatedSocketAddress(*lanInterface, 1);
      }))
    return;
  if (!unlessItFails([&] {
        limitUnsentBytes(socket.get(), VideoStreamConnection::largestUnsentByteCount);
        return true;
      }))
    return;
  if (!run->claim()) return;
  TLSStream stream(listener.get_executor(), tls);
  adopt(stream, std::move(socket), family);
  auto served = std::make_shared<VideoStreamConnection>(std::move(stream), *connectionSetup);
  connection = served;
  served->start();
}

void VideoStreamTLSServer::Internals::shutDown() {
  error_code ignored;
  listener.close(ignored);
  unclaimedTimer.cancel();
  sessionTimer.cancel();
  if (const auto served = connection.lock()) served->cancel();
}

std::pair<FileDescriptor, std::uint16_t> VideoStreamTLSServer::bindSocket(
    const std::string& host, const std::optional<HelperLANInterfaceAddress>& lanInterface,
    const NetworkInterfaces& interfaces) {
  if (!lanInterface) {
    if (!isServableHost(host)) throwError(invalidAddress);
    const auto address = IPAddress::parse(host);
    if (!address) throwError(invalidAddress);
    FileDescriptor socket = mapErrors(socketFailure, [] { return openTCPSocket(AF_INET); });
    const std::uint16_t port = listenAndReadPort(socket.get(), {*address, 0});
    return {std::move(socket), port};
  }
  if (host != lanInterface->host) throwError(invalidAddress);
  const HelperLANInterfaceCatalog catalog(interfaces);
  const auto chosen = HelperLANInterfaceCatalog::validate(*lanInterface, catalog.snapshot());
  SocketAddress address = HelperLANInterfaceCatalog::socketAddress(chosen, 1);
  address.port = 0;
  if (lanInterface->interfaceIndex < 1) throwError(invalidAddress);
  FileDescriptor socket = mapErrors(socketFailure, [&] { return openTCPSocket(address.family()); });
  // Accepted connections inherit the binding.
  mapErrors(socketFailure,
            [&] { interfaces.bindToInterface(socket.get(), lanInterface->interfaceIndex); });
  const std::uint16_t port = listenAndReadPort(socket.get(), address);
  return {std::move(socket), port};
}

std::shared_ptr<VideoStreamTLSServer> VideoStreamTLSServer::start(Parameters p,
                                                                  const Environment& environment) {
  const Date now = currentDate();
  if (p.control.expiresAt() - now <= shortestSessionLeft || !p.isPaired(p.control.deviceIdentity()))
    throwError(unauthorized);

  const auto key = P256PrivateKey::generate();
  const auto issued = std::chrono::round<std::chrono::seconds>(now);
  const auto certificate =
      Certificate::selfSigned(certificateName, {issued - 60s, issued + 600s}, key);
  TLSContext tls = makeServerTLSContext(certificate, key);

  auto [socket, port] = bindSocket(p.host, p.lanInterface, environment.interfaces);
  const Date expires = std::min(dateAfter(now, offerLifetime), p.control.expiresAt());
  VideoStreamOffer offer({.request = p.request,
                          .streamID = randomUuid(),
                          .generation = p.generation,
                          .port = port,
                          .certificateSHA256 = sha256(certificate.der()),
                          .issuedUnixMilliseconds = millisecondsOf(now),
                          .expiresUnixMilliseconds = millisecondsOf(expires)});
  auto admission = std::make_shared<VideoStreamAdmission>(
      VideoStreamAdmission::Setup{.offer = offer,
                                  .controlSessionID = p.control.sessionID(),
                                  .controlSessionExpiry = p.control.expiresAt(),
                                  .requestID = p.requestID,
                                  .helper = p.control.helperIdentity(),
                                  .device = p.control.deviceIdentity(),
                                  .helperKey = p.helperKey,
                                  .isPaired = p.isPaired});

  const int family =
      p.lanInterface && p.lanInterface->host.find(':') != std::string::npos ? AF_INET6 : AF_INET;
  auto internals = std::make_shared<Internals>(std::move(socket), family, std::move(tls));
  internals->admission = admission;
  internals->lanInterface = p.lanInterface;
  internals->interfaces = &environment.interfaces;
  internals->connectionSetup = VideoStreamConnection::Setup{.admission = admission,
                                                            .run = internals->run,
                                                            .offer = offer,
                                                            .expires = p.control.expiresAt(),
                                                            .device = p.control.deviceIdentity(),
                                                            .isPaired = p.isPaired,
                                                            .source = environment.source};

  std::shared_ptr<VideoStreamTLSServer> server(
      new VideoStreamTLSServer(std::move(offer), internals));
  internals->self = server;
  // Whoever cancels, the loop is told to close everything, after which it runs out of work.
  const EventLoop::Handle loop = internals->loop.handle();
  std::weak_ptr<Internals> weak = internals;
  internals->run->onCancel([loop, weak] {
    loop.post([weak] {
      if (const auto alive = weak.lock()) alive->shutDown();
    });
  });

  Internals& i = *internals;
  spawn(i.listener.get_executor(), internals, &Internals::acceptConnections);
  i.unclaimedTimer.expires_after(
      std::chrono::duration_cast<std::chrono::milliseconds>(unclaimedLifetime));
  i.unclaimedTimer.async_wait([run = i.run](error_code error) {
    if (!error && !run->wasClaimed()) run->cancel();
  });
  const auto sessionLeft =
      std::max<std::chrono::milliseconds>(0ms, p.control.expiresAt() - currentDate());
  i.sessionTimer.expires_after(sessionLeft);
  i.sessionTimer.async_wait([run = i.run](error_code error) {
    if (!error) run->cancel();
  });
  i.loop.start([internals] {
    const auto ended = internals->self;
    internals->self.reset();
    if (ended) ended->finished();
  });
  return server;
}

VideoStreamTLSServer::VideoStreamTLSServer(VideoStreamOffer offer,
                                           std::shared_ptr<Internals> internals)
    : offer_(std::move(offer)), internals_(std::move(internals)) {}

VideoStreamTLSServer::~VideoStreamTLSServer() = default;

void VideoStreamTLSServer::cancel() { internals_->run->cancel(); }

void VideoStreamTLSServer::onEnded(std::function<void()> ended) {
  internals_->run->onCancel(std::move(ended));
}

void VideoStreamTLSServer::stop(std::function<void()> done) {
  bool alreadyEnded = false;
  {
    const std::lock_guard guard(internals_->lock);
    alreadyEnded = internals_->ended;
    if (!alreadyEnded) internals_->waiters.push_back(std::move(done));
  }
  cancel();
  if (alreadyEnded) done();
}

void VideoStreamTLSServer::finished() {
  std::vector<std::function<void()>> waiters;
  {
    const std::lock_guard guard(internals_->lock);
    internals_->ended = true;
    waiters = std::move(internals_->waiters);
  }
  internals_->admission->cancel();
  for (auto& waiter : waiters) waiter();
}

}  // namespace zavo
