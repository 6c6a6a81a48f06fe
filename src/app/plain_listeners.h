// The plain control listeners on port 5910: one on loopback from the launch, and one on the
// Tailscale address that the network probe finds, moved whenever that address changes. A listener
// that cannot be set up on the Tailscale address is tried again at every probe; the loopback one
// is never retried.
//
// Main thread only.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "app/network_probe.h"
#include "service/transport/tcp_server.h"

namespace zavo {

class HelperPlainListeners {
 public:
  static constexpr std::uint16_t port = 5910;
  static constexpr const char* loopbackHost = "127.0.0.1";

  struct Callbacks {
    // Makes a listener on the host, with the shell's connection callbacks, without starting it.
    // Throws what `HelperTCPServer`'s constructor throws.
    std::function<std::unique_ptr<HelperTCPServer>(const std::string& host)> listen;
    // A listener on the host could not be set up; `text` is what the window shows for it.
    std::function<void(const std::string& host, std::string text)> failed;
    std::function<void()> refreshStatus;
  };

  explicit HelperPlainListeners(Callbacks callbacks);

  // The loopback listener of the launch. Without the helper's identity it is not even tried.
  void startLoopback(bool hasIdentity);

  // Moves the Tailscale listener to the address that a probe found, or removes it when the probe
  // found none. A result that arrives while the helper has no identity changes nothing.
  void apply(const HelperNetworkProbe::Result& result, bool hasIdentity);

  // The address that the Tailscale listener is meant to use, even while it could not be set up.
  const std::optional<std::string>& tailAddress() const { return tailAddress_; }
  const std::map<std::string, std::unique_ptr<HelperTCPServer>>& servers() const {
    return servers_;
  }

 private:
  // A started listener on the host, or nothing when either step failed.
  std::unique_ptr<HelperTCPServer> startListener(const std::string& host,
                                                 std::string* failure = nullptr);

  Callbacks callbacks_;
  std::optional<std::string> tailAddress_;
  std::map<std::string, std::unique_ptr<HelperTCPServer>> servers_;
};

}  // namespace zavo
