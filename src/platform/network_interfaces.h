// The machine's network interfaces, read afresh on every call. Any thread.
// Failures are thrown as std::system_error.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zavo {

enum class HelperLANInterfaceKind { wifi, ethernet };

struct HelperLANInterfaceSnapshot {
  struct Hardware {
    std::string name;
    std::uint32_t index = 0;
    // Absent for whatever is neither.
    std::optional<HelperLANInterfaceKind> kind;
    bool hasHardwareAddress = false;
    std::string displayName;

    bool operator==(const Hardware&) const = default;
  };

  struct Address {
    std::string interfaceName;
    std::uint32_t interfaceIndex = 0;
    // IFF_*.
    std::uint32_t flags = 0;
    // Without a zone suffix.
    std::string host;
    std::uint32_t scopeID = 0;
  };

  std::vector<Hardware> hardware;
  std::vector<Address> addresses;
};

class NetworkInterfaces {
 public:
  virtual ~NetworkInterfaces() = default;

  virtual HelperLANInterfaceSnapshot snapshot() const = 0;
  // 0 when there is no loopback interface.
  virtual std::uint32_t loopbackIndex() const = 0;

  // Confines a socket's traffic to one interface. Once for each socket, and never for an accepted
  // one, which is already bound like its listener.
  virtual void bindToInterface(int socket, std::uint32_t index) const = 0;
  // 0 when the socket is not confined.
  virtual std::uint32_t boundInterface(int socket) const = 0;
};

}  // namespace zavo
