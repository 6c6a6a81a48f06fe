#include "service/transport/connection_registry.h"

namespace zavo {

bool HelperControlConnectionRegistry::reserve(
    const HelperControlTLSConnection::Pointer& connection) {
  const std::lock_guard guard(lock_);
  if (closed_ || std::ssize(connections_) >= maximumConnections_) return false;
  connections_.emplace(connection->id(), connection);
  return true;
}

void HelperControlConnectionRegistry::release(const Uuid& id, bool notify) {
  std::unique_lock guard(lock_);
  const auto released = connections_.extract(id);
  guard.unlock();
  if (released && notify) onDisconnect_(id);
}

void HelperControlConnectionRegistry::closeAll(bool permanently) {
  std::unique_lock guard(lock_);
  closed_ |= permanently;
  const auto taken = std::exchange(connections_, {});
  guard.unlock();
  for (const auto& [id, connection] : taken) connection->close();
  for (const auto& [id, connection] : taken) onDisconnect_(id);
}

}  // namespace zavo
