// Withdrawing trust, from every paired device at once or from one: the user confirms in a sheet,
// then what the devices are doing stops, their records leave the keychain, and the pairing notice
// tells how it went. The keychain is waited for off the main queue, as it may ask its owner to
// unlock it. Revoking one device leaves every other device's sessions, request and offer
// alone. Main thread.
#pragma once

#include <string>
#include <variant>

#include "app/keyring_lane.h"
#include "core/wire/identity.h"

namespace zavo {

class HelperAppDelegate;

class HelperRevocationFlow {
 public:
  explicit HelperRevocationFlow(HelperAppDelegate& shell) : shell_(shell) {}

  void confirmRevoke();
  void performRevoke();
  void confirmRevokePeer(const Uuid& id);
  void performRevokePeer(const HelperIdentity& device);

 private:
  // After every connection has been closed: deletes the records.
  void finishRevoke();
  void recordsRemoved(KeyringOutcome<std::monostate>& removed);
  // The device's record is gone, or could not be removed.
  void recordRemoved(const HelperIdentity& device, KeyringOutcome<std::monostate>& removed);
  void tell(std::string text);

  HelperAppDelegate& shell_;
};

}  // namespace zavo
