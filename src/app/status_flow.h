// The whole state of the helper as the home window shows it, and the heartbeat that keeps it
// current: every second the expiring state is renewed and the window drawn again, every fifth
// second the paired devices are read from the keychain as well. The keychain is read off the main
// queue, since it may wait for the user to unlock it. Main thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/wire/identity.h"
#include "ui/model/snapshot.h"

namespace zavo {

class HelperAppDelegate;

class HelperStatusFlow {
 public:
  static constexpr int ticksPerRefresh = 5;

  explicit HelperStatusFlow(HelperAppDelegate& shell) : shell_(shell) {}

  // Reads, and changes nothing.
  HelperUISnapshot makeSnapshot() const;
  // Brings expiring state up to date and draws; the paired devices follow, and are drawn again,
  // once the keychain has answered. Changes state, so no two calls may be taken for one.
  void refreshStatus();
  void tick();
  void render();

  int refreshTick = 0;

 private:
  // The paired devices, or why they could not be read.
  using PeersRead = std::variant<std::vector<HelperIdentity>, std::string>;

  // Whether the devices were read at once, and taken in.
  bool readPeers();
  void peersRead(const PeersRead& outcome, std::uint64_t changesBefore);
  void takePeers(const PeersRead& outcome);

  HelperAppDelegate& shell_;
  // One reading at a time; a refresh meanwhile asks for another after it.
  bool reading_ = false;
  bool readAgain_ = false;
  // Why the paired devices could not be read last time, if they could not. A keychain that stays
  // unusable is told once, not on every refresh.
  std::optional<std::string> peersFailure_;
};

}  // namespace zavo
