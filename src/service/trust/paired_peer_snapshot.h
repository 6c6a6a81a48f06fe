// The identities that are paired at this moment, as the main thread last learnt them from the
// keychain. The stream servers ask it from their own threads; any thread.
#pragma once

#include <cstdint>
#include <mutex>
#include <set>
#include <vector>

#include "core/wire/identity.h"

namespace zavo {

class HelperPairedPeerSnapshot {
 public:
  void replace(const std::vector<HelperIdentity>& peers);
  void insert(const HelperIdentity& peer);
  void remove(const HelperIdentity& peer);
  void clear();

  // The same id under another key is somebody else.
  [[nodiscard]] bool contains(const HelperIdentity& peer) const;
  // Rises with every change, so that a reading of the keychain that began before one can be told.
  std::uint64_t changes() const;

 private:
  mutable std::mutex lock_;
  std::set<HelperIdentity> peers_;
  std::uint64_t changes_ = 0;
};

}  // namespace zavo
