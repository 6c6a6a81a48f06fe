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

HelperShellTrust::Loaded HelperShellTrust::load(Keychain& keychain) {
  Loaded loaded{.identity = loadIdentity(keychain)};
  if (!loaded.identity) return loaded;
  try {
    loaded.peers = loadPeers(storeIn(keychain));
  } catch (const std::exception& error) {
    log.error("The paired devices could not be read at launch: {}", error.what());
  }
  return loaded;
}

bool HelperShellTrust::loadIdentity() {
  identity = loadIdentity(keychain);
  return identity.has_value();
}

std::optional<HelperKeychainIdentityStore::Credentials> HelperShellTrust::loadIdentity(
    Keychain& keychain) {
  try {
    // Nothing goes without the key, and the owner, who has just started the helper, is there to
    // answer the keyring's prompt: this one waits for the answer, where every other read fails.
    keychain.awaitUnlock(std::string(service));
    return HelperKeychainIdentityStore(keychain,
                                       {std::string(service), std::string(identityAccount)})
        .loadOrCreate();
  } catch (const std::exception& error) {
    log.error("The helper's key could not be loaded: {}", error.what());
    return std::nullopt;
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
