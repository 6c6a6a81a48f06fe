// The interfaces of the calling thread's network namespace.
#pragma once

#include "platform/network_interfaces.h"

namespace zavo {

class KernelNetworkInterfaces : public NetworkInterfaces {
 public:
  HelperLANInterfaceSnapshot snapshot() const override;
  std::uint32_t loopbackIndex() const override;
  void bindToInterface(int socket, std::uint32_t index) const override;
  std::uint32_t boundInterface(int socket) const override;
};

}  // namespace zavo
