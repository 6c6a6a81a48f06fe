#include "net/tcp_socket.h"

#include <netinet/in.h>
#include <netinet/tcp.h>

#include <cerrno>

namespace zavo {
namespace {

constexpr int acceptsPerTurn = 32;

// Neither option that we set is worth failing for.
void enable(int socket, int level, int option) {
  constexpr int on = 1;
  setsockopt(socket, level, option, &on, sizeof on);
}

}  // namespace

FileDescriptor openTCPSocket(int family) {
  FileDescriptor opened(socket(family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  if (!opened) throw SocketError("socket", errno);
  enable(opened.get(), IPPROTO_TCP, TCP_NODELAY);
  return opened;
}

void listenOn(int socket, const SocketAddress& address, int backlog) {
  enable(socket, SOL_SOCKET, SO_REUSEADDR);
  const SocketAddress::Native native = address.native();
  if (bind(socket, native.get(), native.length) < 0) throw SocketError("bind", errno);
  if (listen(socket, backlog) < 0) throw SocketError("listen", errno);
}

void limitUnsentBytes(int socket, std::size_t byteCount) {
  const int limit = static_cast<int>(byteCount);
  if (setsockopt(socket, IPPROTO_TCP, TCP_NOTSENT_LOWAT, &limit, sizeof limit) < 0)
    throw SocketError("setsockopt", errno);
}

std::uint16_t localPort(int socket) {
  SocketAddress::Native native{.length = sizeof native.storage};
  if (getsockname(socket, reinterpret_cast<sockaddr*>(&native.storage), &native.length) < 0)
    throw SocketError("getsockname", errno);
  return SocketAddress::fromNative(*native.get()).value().port;
}

AcceptOutcome acceptPending(int listener, const std::function<bool(FileDescriptor)>& onConnection) {
  for (int attempt = 0; attempt < acceptsPerTurn; ++attempt) {
    FileDescriptor accepted(accept4(listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC));
    if (accepted) {
      enable(accepted.get(), IPPROTO_TCP, TCP_NODELAY);
      if (!onConnection(std::move(accepted))) break;
    } else if (errno != EINTR) {
      return isResourceShortage(errno) ? AcceptOutcome::shortage : AcceptOutcome::done;
    }
  }
  return AcceptOutcome::done;
}

}  // namespace zavo
