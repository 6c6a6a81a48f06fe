#include "service/trust/paired_peer_snapshot.h"

namespace zavo {

void HelperPairedPeerSnapshot::replace(const std::vector<HelperIdentity>& peers) {
  // Built outside the lock, so that readers wait only for the swap.
  std::set<HelperIdentity> fresh(peers.begin(), peers.end());
  const std::lock_guard guard(lock_);
  peers_.swap(fresh);
  ++changes_;
}

void HelperPairedPeerSnapshot::insert(const HelperIdentity& peer) {
  const std::lock_guard guard(lock_);
  peers_.insert(peer);
  ++changes_;
}

void HelperPairedPeerSnapshot::remove(const HelperIdentity& peer) {
  const std::lock_guard guard(lock_);
  peers_.erase(peer);
  ++changes_;
}

void HelperPairedPeerSnapshot::clear() {
  std::set<HelperIdentity> gone;
  const std::lock_guard guard(lock_);
  peers_.swap(gone);
  ++changes_;
}

std::uint64_t HelperPairedPeerSnapshot::changes() const {
  const std::lock_guard guard(lock_);
  return changes_;
}

bool HelperPairedPeerSnapshot::contains(const HelperIdentity& peer) const {
  const std::lock_guard guard(lock_);
  return peers_.contains(peer);
}

}  // namespace zavo
