// What one peer of the LAN listener may cost. Every value is clamped into a range that works.
#pragma once

#include <cstdint>

#include "base/clock.h"

namespace zavo {

class HelperControlTLSServerLimits {
 public:
  struct Fields {
    std::int64_t maximumConnections;
    std::int64_t maximumQueuedBytesPerConnection;
    Seconds handshakeTimeout;
    Seconds idleTimeout;
    Seconds partialFrameTimeout;

    bool operator==(const Fields&) const = default;
  };

  explicit HelperControlTLSServerLimits(const Fields& wanted);

  const Fields& fields() const { return fields_; }
  std::int64_t maximumConnections() const { return fields_.maximumConnections; }
  // Accepted for sending and not yet written. The largest frame always fits.
  std::int64_t maximumQueuedBytesPerConnection() const {
    return fields_.maximumQueuedBytesPerConnection;
  }
  Seconds handshakeTimeout() const { return fields_.handshakeTimeout; }
  Seconds idleTimeout() const { return fields_.idleTimeout; }
  // Counted from a frame's first byte, so dripping the rest does not extend it.
  Seconds partialFrameTimeout() const { return fields_.partialFrameTimeout; }

  bool operator==(const HelperControlTLSServerLimits&) const = default;

 private:
  Fields fields_;
};

}  // namespace zavo
