// A wire from this network namespace, where it is "lan0", to a second one, where it is "phone0".
// For the private desktop.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "base/file_descriptor.h"
#include "platform/network_interfaces.h"

namespace zavo {

class TestLAN {
 public:
  static constexpr const char* helperIPv4 = "192.168.77.1";
  static constexpr const char* helperLinkLocal = "fe80::1";

  TestLAN();
  ~TestLAN();

  // Runs the work in the second namespace. Threads that it starts stay there.
  void onPhone(const std::function<void()>& work) const;

 private:
  FileDescriptor phone_;
};

// An interface of the calling thread's namespace. Throws if there is none.
HelperLANInterfaceSnapshot::Hardware hardwareNamed(std::string_view name);

// A link that has been set up runs only a moment later.
void awaitCarrier(const char* link);

// Runs the work, and the threads that it starts, without any capability: as a user's helper runs.
void withoutPrivileges(const std::function<void()>& work);

}  // namespace zavo
