// Withdrawing trust, from every paired device at once or from one: the user confirms in a sheet,
// then what the devices are doing stops, their records leave the keychain, and the pairing notice
// tells how it went. Revoking one device leaves every other device's sessions, request and offer
// alone. Main thread.
#pragma once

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

  HelperAppDelegate& shell_;
};

}  // namespace zavo
