// The whole state of the helper as the home window shows it, and the heartbeat that keeps it
// current: every second the expiring state is renewed and the window drawn again, every fifth
// second the paired devices are read from the keychain as well. Main thread.
#pragma once

#include <optional>
#include <string>

#include "ui/model/snapshot.h"

namespace zavo {

class HelperAppDelegate;

class HelperStatusFlow {
 public:
  static constexpr int ticksPerRefresh = 5;

  explicit HelperStatusFlow(HelperAppDelegate& shell) : shell_(shell) {}

  // Reads, and changes nothing.
  HelperUISnapshot makeSnapshot() const;
  // Brings expiring state and the paired devices up to date, then draws. Changes state, so no two
  // calls may be taken for one.
  void refreshStatus();
  void tick();
  void render();

  int refreshTick = 0;

 private:
  HelperAppDelegate& shell_;
  // Why the paired devices could not be read last time, if they could not. A keychain that stays
  // unusable is told once, not on every refresh.
  std::optional<std::string> peersFailure_;
};

}  // namespace zavo
