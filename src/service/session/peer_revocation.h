// Unpairs one device everywhere: its stored record first, then the snapshot the stream servers ask,
// a file offered to it, and every session it has open. The record is removed where the keyring may
// be waited for; the rest is the main thread's.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "service/files/file_outbox.h"
#include "service/session/service_session.h"
#include "service/trust/paired_peer_snapshot.h"

namespace zavo {

namespace HelperPeerRevocation {

// The device was unpaired meanwhile, or paired again with another key.
enum class Failure { changedRecord };

// Throws `Error<Failure>` or whatever `load` or `remove` throw, and then has changed nothing.
void removeRecord(const HelperIdentity& peer,
                  const std::function<std::vector<HelperIdentity>()>& load,
                  const std::function<void(const HelperIdentity&)>& remove);
// Once the record is removed, the rest, which cannot fail.
void forget(const HelperIdentity& peer, HelperPairedPeerSnapshot& snapshot,
            const std::vector<std::shared_ptr<HelperServiceSession>>& sessions,
            HelperFileOutbox& outbox);

}  // namespace HelperPeerRevocation

}  // namespace zavo
