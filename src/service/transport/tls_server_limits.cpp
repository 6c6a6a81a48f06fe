#include "service/transport/tls_server_limits.h"

#include <algorithm>
#include <cmath>

#include "core/control/frame.h"

namespace zavo {
namespace {

Seconds clampTimeout(Seconds wanted, Seconds shortest, Seconds longest) {
  return std::isnan(wanted.count()) ? shortest : std::clamp(wanted, shortest, longest);
}

}  // namespace

HelperControlTLSServerLimits::HelperControlTLSServerLimits(const Fields& wanted)
    : fields_{
          .maximumConnections = std::clamp<std::int64_t>(wanted.maximumConnections, 1, 32),
          .maximumQueuedBytesPerConnection = std::clamp<std::int64_t>(
              wanted.maximumQueuedBytesPerConnection, ControlFrame::maximumByteCount, 16'777'216),
          .handshakeTimeout = clampTimeout(wanted.handshakeTimeout, 0.05s, 120s),
          .idleTimeout = clampTimeout(wanted.idleTimeout, 0.1s, 1'800s),
          .partialFrameTimeout = clampTimeout(wanted.partialFrameTimeout, 0.05s, 120s),
      } {}

}  // namespace zavo
