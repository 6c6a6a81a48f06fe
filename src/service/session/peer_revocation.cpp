#include "service/session/peer_revocation.h"

#include <algorithm>

#include "base/error.h"
#include "core/requests/file_transfer.h"

namespace zavo {

void HelperPeerRevocation::removeRecord(const HelperIdentity& peer,
                                        const std::function<std::vector<HelperIdentity>()>& load,
                                        const std::function<void(const HelperIdentity&)>& remove) {
  const std::vector<HelperIdentity> stored = load();
  if (std::ranges::find(stored, peer) == stored.end()) throwError(Failure::changedRecord);
  remove(peer);
}

void HelperPeerRevocation::forget(
    const HelperIdentity& peer, HelperPairedPeerSnapshot& snapshot,
    const std::vector<std::shared_ptr<HelperServiceSession>>& sessions, HelperFileOutbox& outbox) {
  snapshot.remove(peer);
  outbox.clearIfRecipient(peer, transferMessage("设备配对已撤销，待发送文件已清理"));
  // By id alone: a session of the same device under another key ends too.
  for (const auto& session : sessions) (void)session->revokePairing(peer.id());
}

}  // namespace zavo
