#include "app/shell_trust.h"

#include <algorithm>

#include "base/log.h"

namespace zavo {

namespace {
const Logger log("PairingStorage");
}

HelperShellTrust::HelperShellTrust(Keychain& keychain)
    : keychain(keychain), store(storeIn(keychain)) {}

HelperKeychainPairingStore HelperShellTrust::storeIn(Keychain& keychain) {
  return {keychain, std::string(service), std::string(deviceAccountPrefix)};
}

bool HelperShellTrust::loadIdentity() {
  try {
    identity =
        HelperKeychainIdentityStore(keychain, {std::string(service), std::string(identityAccount)})
            .loadOrCreate();
    return true;
  } catch (const std::exception& error) {
    log.error("The helper's key could not be loaded: {}", error.what());
    identity.reset();
    return false;
  }
}

std::vector<HelperIdentity> HelperShellTrust::loadPeers(const HelperKeychainPairingStore& store) {
  auto peers = store.loadAll();
  std::ranges::sort(peers, {},
                    [](const HelperIdentity& peer) { return peer.id().text(LetterCase::upper); });
  return peers;
}

std::optional<HelperIdentity> HelperShellTrust::recipient(const Uuid& id) const {
  const auto found = std::ranges::find(recipientPeers, id, &HelperIdentity::id);
  if (found == recipientPeers.end()) return std::nullopt;
  return *found;
}

}  // namespace zavo
