// The open connections of one LAN listener. Whoever takes a connection out reports its end, so
// each is reported exactly once. Any thread; `onDisconnect` runs on the caller's, with no lock
// held.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>

#include "service/transport/tls_connection.h"

namespace zavo {

class HelperControlConnectionRegistry {
 public:
  using OnDisconnect = std::function<void(const Uuid& connectionID)>;

  HelperControlConnectionRegistry(std::int64_t maximumConnections, OnDisconnect onDisconnect)
      : maximumConnections_(maximumConnections), onDisconnect_(std::move(onDisconnect)) {}

  // False when it is full or permanently closed.
  [[nodiscard]] bool reserve(const HelperControlTLSConnection::Pointer& connection);
  void release(const Uuid& id, bool notify);
  void closeAll(bool permanently);

 private:
  const std::int64_t maximumConnections_;
  const OnDisconnect onDisconnect_;

  std::mutex lock_;
  std::map<Uuid, HelperControlTLSConnection::Pointer> connections_;
  bool closed_ = false;
};

}  // namespace zavo
