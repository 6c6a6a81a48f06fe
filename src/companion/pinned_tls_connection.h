// A companion's TLS 1.3 connection to a helper whose certificate it knows by its digest.
//
// An operation blocks its caller while a thread of the connection's own does the work; one at a
// time. It throws `PinnedTLSError`, and then the connection is closed. `close` is for any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "companion/client_completion.h"
#include "platform/network_interfaces.h"

namespace zavo {

// Whether the certificate holds up with itself as the only trusted anchor: it is in date and
// properly self-signed.
[[nodiscard]] bool validatePinnedLeaf(ByteView der, Date now);

class PinnedTLSConnection {
 public:
  static constexpr std::size_t maximumReadByteCount = 65'536;

  // The only interface that the connection may use. It closes when that goes down.
  struct Route {
    const NetworkInterfaces& system;
    HelperLANInterfaceSnapshot::Hardware interface;
  };

  enum class LeafCheck { digestOnly, digestAndValidity };

  struct Target {
    // An address literal, or without a route also a name, looked up when connecting.
    std::string host;
    std::uint16_t port;
    Bytes certificateSHA256;
    LeafCheck check;
    std::optional<Route> route;
  };

  // Throws `invalidEndpoint`, also for an interface that `HelperLANInterfacePolicy` refuses and for
  // a name with a route.
  explicit PinnedTLSConnection(Target target);
  ~PinnedTLSConnection();

  // Once. Returns the certificate that passed the pin, in DER.
  Bytes connect(const Patience& patience);
  void write(Bytes bytes, const Patience& patience);
  // At least one byte.
  Bytes read(const Patience& patience);
  // As `write` and then `read`, in one hand-off to the connection's thread.
  Bytes writeThenRead(Bytes bytes, const Patience& patience);

  void close();
  bool isClosed() const;

 private:
  class Socket;

  Bytes perform(const Patience& patience,
                std::function<void(std::shared_ptr<ClientCompletion>)> begin);

  const std::unique_ptr<Socket> socket_;
};

}  // namespace zavo
