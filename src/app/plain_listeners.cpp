#include "app/plain_listeners.h"

#include "base/log.h"
#include "base/text_table.h"

namespace zavo {
namespace {

const Logger probeLog("network-probe");
const Logger networkLog("network");

std::string text(std::string_view key) { return lookUpText({}, key, {}); }

}  // namespace

HelperPlainListeners::HelperPlainListeners(Callbacks callbacks)
    : callbacks_(std::move(callbacks)) {}

std::unique_ptr<HelperTCPServer> HelperPlainListeners::startListener(const std::string& host,
                                                                     std::string* failure) {
  try {
    auto server = callbacks_.listen(host);
    server->start();
    return server;
  } catch (const std::runtime_error& error) {
    if (failure) *failure = error.what();
    return nullptr;
  }
}

void HelperPlainListeners::startLoopback(bool hasIdentity) {
  auto server = hasIdentity ? startListener(loopbackHost) : nullptr;
  if (!server) return callbacks_.failed(loopbackHost, text("请退出 Vantile助手后重试"));
  servers_[loopbackHost] = std::move(server);
}

void HelperPlainListeners::apply(const HelperNetworkProbe::Result& result, bool hasIdentity) {
  if (!hasIdentity) {
    probeLog.error("Probe result skipped without identity id={}", result.probeID);
    return;
  }
  const std::optional<std::string> old = tailAddress_;
  const std::optional<std::string>& found = result.address;

  if (!(found && found == old)) {
    if (old) {
      // Closes what it accepted as well.
      if (auto moved = servers_.extract(*old)) moved.mapped()->cancel();
    }
    tailAddress_.reset();
    if (found && !found->empty()) {
      std::string failure;
      if (auto server = startListener(*found, &failure)) {
        servers_[*found] = std::move(server);
      } else {
        callbacks_.failed(*found, text("请检查 Tailscale，Vantile助手会自动重试"));
        networkLog.error("Listener setup failed: {}", failure);
      }
      // Kept after a failure too, so that the next probe tries again.
      tailAddress_ = *found;
    }
  }

  for (const auto& [host, server] : servers_) {
    try {
      server->start();
    } catch (const std::runtime_error&) {
    }
  }
  if (tailAddress_ && !servers_.contains(*tailAddress_))
    if (auto server = startListener(*tailAddress_)) servers_[*tailAddress_] = std::move(server);
  callbacks_.refreshStatus();
}

}  // namespace zavo
