// Making TCP sockets. All are non-blocking, close-on-exec and without Nagle's delay. Any thread.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <system_error>

#include "base/file_descriptor.h"
#include "base/socket_address.h"

namespace zavo {

struct SocketError : std::system_error {
  SocketError(const char* call, int code)
      : std::system_error(code, std::generic_category(), call), stage(call) {}

  // The system call that failed.
  const char* stage;
};

FileDescriptor openTCPSocket(int family);

// Allows reuse of the address: the connections of an earlier listener linger in the kernel for a
// minute, and would keep a restarted helper from its port.
void listenOn(int socket, const SocketAddress& address, int backlog);

std::uint16_t localPort(int socket);

// Lets a write complete only while the kernel holds fewer than `byteCount` bytes of the socket
// that it has not sent yet, so that what waits for a slow peer waits with its writer, who may still
// replace it, and not in the kernel.
void limitUnsentBytes(int socket, std::size_t byteCount);

// How long to leave a listener alone after `acceptPending` has reported a shortage.
inline constexpr std::chrono::milliseconds acceptPauseAfterShortage{100};

enum class AcceptOutcome {
  done,
  // Descriptors or memory ran out. The listener stays readable, so waiting on it would spin.
  shortage,
};

// Accepts waiting connections, but only so many that a flood leaves time for other work. Stops
// when `onConnection` returns false.
[[nodiscard]] AcceptOutcome acceptPending(int listener,
                                          const std::function<bool(FileDescriptor)>& onConnection);

}  // namespace zavo
