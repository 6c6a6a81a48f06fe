#include "companion/pinned_tls_connection.h"

#include <array>
#include <atomic>
#include <boost/asio/posix/stream_descriptor.hpp>

#include "base/error.h"
#include "core/pairing/lan_interface_policy.h"
#include "crypto/digest.h"
#include "crypto/tls_context.h"
#include "net/asio.h"
#include "net/event_loop.h"
#include "net/loop_inbox.h"
#include "net/tcp_socket.h"

namespace zavo {
namespace {

using enum PinnedTLSError;
using Completion = std::shared_ptr<ClientCompletion>;
using Target = PinnedTLSConnection::Target;

constexpr auto routeCheckInterval = 500ms;

bool isUsable(const PinnedTLSConnection::Route& route) {
  const auto& interface = route.interface;
  return HelperLANInterfacePolicy::supports(
      interface.name, interface.kind ? rawValue(*interface.kind) : "other", interface.index);
}

// Nothing for a name, which is looked up when the connection starts.
std::optional<asio::ip::tcp::endpoint> endpointOf(const Target& target) {
  const auto literal = IPAddress::parse(target.host);
  if (target.host.empty() || target.host.find('\0') != std::string::npos || target.port == 0 ||
      target.certificateSHA256.size() != sha256ByteCount ||
      (target.route && (!literal || !isUsable(*target.route))))
    throwError(invalidEndpoint);
  if (!literal) return std::nullopt;
  std::string scoped = literal->text();
  if (target.route && literal->isIPv6LinkLocal())
    scoped += "%" + std::to_string(target.route->interface.index);
  return asio::ip::tcp::endpoint(asio::ip::make_address(scoped), target.port);
}

}  // namespace

bool validatePinnedLeaf(ByteView der, Date now) {
  const auto holdsUp = [&] {
    const auto leaf = Certificate::fromDER(der);
    const auto [notBefore, notAfter] = leaf.validity();
    return now >= notBefore && now < notAfter && leaf.isSelfSigned();
  };
  return unlessItFails(holdsUp).value_or(false);
}

// The part that lives on the connection's thread, apart from `post`, `close` and `isClosed`.
class PinnedTLSConnection::Socket {
 public:
  explicit Socket(Target target) : target_(std::move(target)), endpoint_(endpointOf(target_)) {
    awaitPosted();
    loop_.start();
  }

  ~Socket() {
    close();
    // What was posted before still runs, and then nothing waits on the loop.
    loop_.handle().post([this] {
      runPosted();
      posted_.close();
      error_code ignored;
      doorbell_.close(ignored);
    });
    keepRunning_.reset();
    loop_.join();
  }

  void post(std::function<void()> work) { posted_.put(std::move(work)); }
  bool isClosed() const { return closed_; }

  void close() {
    if (closed_.exchange(true)) return;
    post([this] {
      resolver_.cancel();
      cutOff(stream_);
      routeCheck_.cancel();
    });
  }

  void connect(Completion completion) {
    if (closed_) return void(completion->finish(connectFailed));
    if (endpoint_) return connectTo(std::move(completion));
    resolver_.async_resolve(
        target_.host, std::to_string(target_.port),
        [this, completion](error_code error, const asio::ip::tcp::resolver::results_type& found) {
          if (error || found.empty()) return void(completion->finish(connectFailed));
          endpoint_ = found.begin()->endpoint();
          connectTo(completion);
        });
  }

  void write(Bytes bytes, Completion completion) {
    writeAnd(std::move(bytes), completion, [completion] { completion->finish(Bytes()); });
  }

  // The answer is read on this thread as soon as the write ends, rather than after the caller has
  // been woken and has handed the read back.
  void writeThenRead(Bytes bytes, Completion completion) {
    writeAnd(std::move(bytes), completion, [this, completion] { read(completion); });
  }

  void read(Completion completion) {
    if (closed_) return void(completion->finish(disconnected));
    stream_.async_read_some(asio::buffer(input_),
                            [this, completion](error_code error, std::size_t count) {
                              completion->finish(error ? ClientCompletion::Result(disconnected)
                                                       : toBytes(ByteView(input_).first(count)));
                            });
  }

 private:
  void connectTo(Completion completion) {
    if (closed_ || !open()) return void(completion->finish(connectFailed));
    stream_.next_layer().async_connect(*endpoint_, [this, completion](error_code error) {
      if (error) return void(completion->finish(connectFailed));
      stream_.async_handshake(TLSStream::client, [this, completion](error_code failure) {
        completion->finish(outcomeOfHandshake(failure));
        if (target_.route) watchRoute();
      });
    });
  }

  void awaitPosted() {
    doorbell_.async_wait(asio::posix::descriptor_base::wait_read, [this](error_code error) {
      if (error || !doorbell_.is_open()) return;
      runPosted();
      awaitPosted();
    });
  }

  void runPosted() {
    // Silenced first: whatever is posted from here on rings again.
    silenceDoorbell(doorbell_.native_handle());
    for (auto& work : posted_.take()) work();
  }

  void writeAnd(Bytes bytes, const Completion& completion, std::function<void()> next) {
    // An earlier write that timed out may not have let go of the buffer yet.
    if (closed_) return void(completion->finish(disconnected));
    output_ = std::move(bytes);
    asio::async_write(stream_, asio::buffer(output_),
                      [completion, next = std::move(next)](error_code error, std::size_t) {
                        if (error) return void(completion->finish(disconnected));
                        next();
                      });
  }

  bool open() {
    const int family = endpoint_->protocol().family();
    try {
      FileDescriptor socket = openTCPSocket(family);
      if (const auto& route = target_.route)
        route->system.bindToInterface(socket.get(), route->interface.index);
      adopt(stream_, std::move(socket), family);
      return true;
    } catch (const std::runtime_error&) {
      return false;
    }
  }

  bool acceptsLeaf(ByteView der) {
    rejected_ =
        sha256(der) != target_.certificateSHA256 ||
        (target_.check == LeafCheck::digestAndValidity && !validatePinnedLeaf(der, currentDate()));
    if (!rejected_) pinnedLeaf_ = toBytes(der);
    return !rejected_;
  }

  ClientCompletion::Result outcomeOfHandshake(error_code failure) const {
    if (failure && !rejected_) return connectFailed;
    if (rejected_ || pinnedLeaf_.empty()) return untrustedCertificate;
    return pinnedLeaf_;
  }

  // TCP itself would take minutes to notice that the link has gone.
  void watchRoute() {
    if (closed_) return;
    routeCheck_.expires_after(routeCheckInterval);
    routeCheck_.async_wait([this](error_code) {
      if (!closed_ && !isUsable(*target_.route)) close();
      watchRoute();
    });
  }

  const Target target_;
  // Known at once for an address, and once looked up for a name.
  std::optional<asio::ip::tcp::endpoint> endpoint_;
  std::atomic<bool> closed_ = false;

  EventLoop loop_;
  // What the caller's thread hands over: one operation at a time, and the close.
  LoopInbox<std::function<void()>> posted_;
  asio::posix::stream_descriptor doorbell_{loop_.context(), posted_.copyOfDoorbell().release()};
  // Even after closing, so that an operation which raced with the close still gets its answer.
  asio::executor_work_guard<asio::io_context::executor_type> keepRunning_{
      loop_.context().get_executor()};
  asio::ssl::context tls_{
      makeClientTLSContext([this](ByteView der) { return acceptsLeaf(der); }).release()};
  TLSStream stream_{loop_.context(), tls_};
  asio::steady_timer routeCheck_{loop_.context()};
  asio::ip::tcp::resolver resolver_{loop_.context()};

  bool rejected_ = false;
  Bytes pinnedLeaf_;
  Bytes output_;
  std::array<std::uint8_t, maximumReadByteCount> input_;
};

PinnedTLSConnection::PinnedTLSConnection(Target target)
    : socket_(std::make_unique<Socket>(std::move(target))) {}

PinnedTLSConnection::~PinnedTLSConnection() = default;

Bytes PinnedTLSConnection::connect(const Patience& patience) {
  return perform(patience, [this](Completion completion) { socket_->connect(completion); });
}

void PinnedTLSConnection::write(Bytes bytes, const Patience& patience) {
  perform(patience, [this, bytes = std::move(bytes)](Completion completion) mutable {
    socket_->write(std::move(bytes), completion);
  });
}

Bytes PinnedTLSConnection::writeThenRead(Bytes bytes, const Patience& patience) {
  return perform(patience, [this, bytes = std::move(bytes)](Completion completion) mutable {
    socket_->writeThenRead(std::move(bytes), completion);
  });
}

Bytes PinnedTLSConnection::read(const Patience& patience) {
  return perform(patience, [this](Completion completion) { socket_->read(completion); });
}

void PinnedTLSConnection::close() { socket_->close(); }

bool PinnedTLSConnection::isClosed() const { return socket_->isClosed(); }

Bytes PinnedTLSConnection::perform(const Patience& patience,
                                   std::function<void(Completion)> begin) {
  const auto completion = std::make_shared<ClientCompletion>();
  if (!patience.cancellation.stop_requested() && Patience::Clock::now() < patience.deadline)
    socket_->post([begin = std::move(begin), completion] { begin(completion); });

  auto result = completion->wait(patience);
  if (patience.cancellation.stop_requested()) result = cancelled;
  if (const auto* error = std::get_if<PinnedTLSError>(&result)) {
    close();
    throwError(*error);
  }
  return std::get<Bytes>(std::move(result));
}

}  // namespace zavo
