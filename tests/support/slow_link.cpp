#include "support/slow_link.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>

namespace zavo {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// How long a wait lasts before the thread looks whether it is to stop.
constexpr int lookEveryMilliseconds = 50;
// Passed on at once, once the rate allows it.
constexpr std::size_t chunkByteCount = 4'096;

sockaddr_in addressOf(const char* host, std::uint16_t port) {
  sockaddr_in address{.sin_family = AF_INET, .sin_port = htons(port)};
  inet_pton(AF_INET, host, &address.sin_addr);
  return address;
}

bool readable(int socket) {
  pollfd wanted{.fd = socket, .events = POLLIN};
  return poll(&wanted, 1, lookEveryMilliseconds) > 0;
}

bool writeAll(int socket, const std::uint8_t* bytes, std::size_t count) {
  while (count > 0) {
    const ssize_t written = send(socket, bytes, count, MSG_NOSIGNAL);
    if (written <= 0) return false;
    bytes += written;
    count -= static_cast<std::size_t>(written);
  }
  return true;
}

}  // namespace

SlowLink::SlowLink(std::uint16_t port, std::size_t bytesPerSecond)
    : port_(port),
      bytesPerSecond_(bytesPerSecond),
      listener_(checkSystemCall("socket", socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0))) {
  const sockaddr_in address = addressOf(host, port);
  checkSystemCall(
      "bind", bind(listener_.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address));
  checkSystemCall("listen", listen(listener_.get(), 1));
  serving_ = std::jthread([this](std::stop_token stop) { serve(stop); });
}

SlowLink::~SlowLink() = default;

void SlowLink::serve(const std::stop_token& stop) {
  while (!stop.stop_requested() && !readable(listener_.get())) {
  }
  if (stop.stop_requested()) return;
  const FileDescriptor device(accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC));
  const FileDescriptor helper(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!device || !helper) return;
  // Before connecting, so that the window offered to the helper is small from the start.
  setsockopt(helper.get(), SOL_SOCKET, SO_RCVBUF, &heldByteCount, sizeof heldByteCount);
  const sockaddr_in stream = addressOf("127.0.0.1", port_);
  if (connect(helper.get(), reinterpret_cast<const sockaddr*>(&stream), sizeof stream) < 0) return;
  std::jthread answers(
      [&](std::stop_token ending) { towardsHelper(ending, device.get(), helper.get()); });

  std::array<std::uint8_t, chunkByteCount> chunk;
  double allowed = 0;
  Clock::time_point last = Clock::now();
  while (!stop.stop_requested()) {
    const Clock::time_point now = Clock::now();
    const double elapsed = std::chrono::duration<double>(now - last).count();
    last = now;
    if (held_) {
      allowed = 0;
      std::this_thread::sleep_for(5ms);
      continue;
    }
    allowed = std::min(allowed + elapsed * static_cast<double>(bytesPerSecond_),
                       static_cast<double>(chunkByteCount));
    if (allowed < static_cast<double>(chunkByteCount)) {
      std::this_thread::sleep_for(std::chrono::duration<double>(
          (static_cast<double>(chunkByteCount) - allowed) / static_cast<double>(bytesPerSecond_)));
      continue;
    }
    if (!readable(helper.get())) continue;
    const ssize_t count = read(helper.get(), chunk.data(), chunk.size());
    if (count <= 0 || !writeAll(device.get(), chunk.data(), static_cast<std::size_t>(count))) break;
    allowed -= static_cast<double>(count);
    passed_ += static_cast<std::size_t>(count);
  }
  // Both ends learn that the link is gone.
  shutdown(device.get(), SHUT_RDWR);
  shutdown(helper.get(), SHUT_RDWR);
}

void SlowLink::towardsHelper(const std::stop_token& stop, int device, int helper) {
  std::array<std::uint8_t, chunkByteCount> chunk;
  while (!stop.stop_requested()) {
    if (!readable(device)) continue;
    const ssize_t count = read(device, chunk.data(), chunk.size());
    if (count <= 0 || !writeAll(helper, chunk.data(), static_cast<std::size_t>(count))) break;
  }
  shutdown(helper, SHUT_WR);
}

}  // namespace zavo
