// The helper's own identity and whom it trusts: the paired devices as the keychain holds them, the
// snapshot that the stream servers ask, and the devices that may not pair again for now.
// Main thread, except the snapshot, which guards itself.
#pragma once

#include <optional>
#include <set>
#include <string_view>
#include <vector>

#include "service/trust/identity_store.h"
#include "service/trust/paired_peer_snapshot.h"
#include "service/trust/pairing_store.h"

namespace zavo {

class HelperShellTrust {
 public:
  static constexpr std::string_view service = "com.brenquist.ZavoMacHelper";
  static constexpr std::string_view identityAccount = "helper-identity";
  static constexpr std::string_view deviceAccountPrefix = "paired-device-";

  // What the launch needs of the keychain, read in one go, on any thread.
  struct Loaded {
    std::optional<HelperKeychainIdentityStore::Credentials> identity;
    // None when the identity is missing or the devices could not be read.
    std::optional<std::vector<HelperIdentity>> peers;
  };

  explicit HelperShellTrust(Keychain& keychain);

  static Loaded load(Keychain& keychain);

  // The store of paired devices in `keychain`, for callbacks that may outlive the shell.
  static HelperKeychainPairingStore storeIn(Keychain& keychain);

  // Loads the helper's key, or makes and stores one. False, and no identity, when the keychain
  // cannot be used: the helper then answers no device.
  bool loadIdentity();
  // The same, for work that may outlive the shell.
  static std::optional<HelperKeychainIdentityStore::Credentials> loadIdentity(Keychain& keychain);
  // Ordered by the upper-case text of their ids. Throws what the keychain throws.
  std::vector<HelperIdentity> loadPeers() const { return loadPeers(store); }
  // The same, for work that may outlive the shell.
  static std::vector<HelperIdentity> loadPeers(const HelperKeychainPairingStore& store);
  // The identity among `recipientPeers` with this id.
  std::optional<HelperIdentity> recipient(const Uuid& id) const;

  Keychain& keychain;
  HelperKeychainPairingStore store;
  std::optional<HelperKeychainIdentityStore::Credentials> identity;
  HelperPairedPeerSnapshot pairedSnapshot;
  // Revoked one at a time, and refused when they would be stored, until the user next opens
  // pairing.
  std::set<Uuid> blockedPeerIDs;
  // The paired devices as last read.
  std::vector<HelperIdentity> recipientPeers;
};

}  // namespace zavo
