// A slow link between a device and a stream port on loopback, as a phone's network would be. It
// listens on another loopback address with the port of the stream, so that a device reaches it
// with the offer as given, and passes on what the helper sends at a bounded rate, holding no more
// than a link's worth of bytes on the way: what a device does not take waits with the helper. It
// may stop passing bytes on for a while, as a phone that stops reading does.
//
// Any thread. Its own threads end with it.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <thread>

#include "base/file_descriptor.h"

namespace zavo {

class SlowLink {
 public:
  // Where a device connects.
  static constexpr const char* host = "127.0.0.2";
  // What the link holds on its way, in its receive buffer; the kernel doubles it.
  static constexpr int heldByteCount = 16'384;

  // One connection, to the stream at 127.0.0.1 and `port`.
  SlowLink(std::uint16_t port, std::size_t bytesPerSecond);
  ~SlowLink();
  SlowLink(const SlowLink&) = delete;
  SlowLink& operator=(const SlowLink&) = delete;

  // While held, nothing of the helper's reaches the device.
  void hold(bool held) { held_ = held; }
  // What has reached the device so far.
  std::size_t passedByteCount() const { return passed_; }

 private:
  void serve(const std::stop_token& stop);
  void towardsHelper(const std::stop_token& stop, int device, int helper);

  const std::uint16_t port_;
  const std::size_t bytesPerSecond_;
  FileDescriptor listener_;
  std::atomic<bool> held_ = false;
  std::atomic<std::size_t> passed_ = 0;
  std::jthread serving_;
};

}  // namespace zavo
