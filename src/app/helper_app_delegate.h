// The owner of every long-lived service of the helper and of all shell state. It wires the flows
// together, launches them in order and stops them in order; the windows reach it through
// `HelperShellWindows` and their callbacks, services through callbacks that hold it weakly.
// Main thread.
#pragma once

#include <memory>
#include <optional>
#include <set>
#include <string>

#include "app/file_flow.h"
#include "app/invitation_flow.h"
#include "app/keyring_lane.h"
#include "app/lan_flow.h"
#include "app/network_probe.h"
#include "app/pairing_flow.h"
#include "app/plain_listeners.h"
#include "app/revocation_flow.h"
#include "app/session_intake.h"
#include "app/shell_environment.h"
#include "app/shell_trust.h"
#include "app/shell_windows.h"
#include "app/status_flow.h"
#include "service/streaming/coordinator.h"
#include "service/streaming/preview_lease.h"
#include "ui/model/setup_guide_store.h"

namespace zavo {

// What the menus can ask for, to be enabled or not.
enum class HelperMenuAction {
  show,
  showSettings,
  checkForUpdates,
  quit,
  showSetupGuide,
  showLANSetup,
  startScanPairingFromHome,
  enablePairing,
  openPermission,
  openScreenPermission,
  chooseFolder,
  revealFolder,
  chooseOutgoing,
  confirmRevoke,
};

class HelperAppDelegate : public std::enable_shared_from_this<HelperAppDelegate> {
 public:
  static constexpr Seconds refreshInterval = 1s;
  static constexpr Seconds networkInterval = 30s;
  static constexpr Seconds previewLifetime = 5s;
  static constexpr int permissionsStep = 2;
  // How long quitting waits for a running screen stream to end before it says so, and how much
  // longer before it ends the process without it.
  static constexpr std::chrono::seconds streamStopLimit{3};
  static constexpr std::chrono::seconds streamStopPatience{5};

  static std::shared_ptr<HelperAppDelegate> make(HelperShellEnvironment environment,
                                                 HelperShellWindows& windows);
  HelperAppDelegate(const HelperAppDelegate&) = delete;
  HelperAppDelegate& operator=(const HelperAppDelegate&) = delete;

  std::weak_ptr<HelperAppDelegate> life() { return weak_from_this(); }

  // Everything after the windows: the identity, the listeners, the stored settings, the first
  // status and the timers. The keychain is read off the main queue, as it may wait for its owner
  // to unlock it; the rest follows its answer, and quitting meanwhile works at once.
  void applicationDidFinishLaunching();
  void applicationDidBecomeActive() { refreshStatus(); }
  // Quitting is never refused; this stops the services in order.
  void applicationWillTerminate();

  void show() { windows.show(); }
  void showSettings();
  void enablePairing();
  void closePairing();
  void selectRecipient(const Uuid& id);
  void recheckLoginItem();
  void setLoginItem(bool enabled);
  // The permission's settings, where the system has them, and the guide at its permissions step.
  void openPrivacyPane(std::string_view anchor);
  void showSetupGuide();
  void completeSetupGuide(int step) { setupGuideStore.markCompleted(step); }
  void skipSetupGuide(int step) { setupGuideStore.markSkipped(step); }
  void setupStepChanged(int step) { setupGuideStore.recordStep(step); }

  void confirmRevoke() { revocation.confirmRevoke(); }
  void confirmRevokePeer(const Uuid& id) { revocation.confirmRevokePeer(id); }

  // Made on first use.
  HelperAppUpdater& updater();
  // What the helper is busy with, which holds an update's install back.
  HelperUpdatePolicy::Activity updateActivity() const;

  [[nodiscard]] bool isEnabled(HelperMenuAction action) const;

  // Starts one probe for the Tailscale address; its result moves the Tailscale listener.
  void refreshNetwork();

  void refreshStatus() { status.refreshStatus(); }
  // Tells the home window the LAN line and the LAN window, when there is one, all of it.
  void refreshLANView();
  // What the 1 s beat shows of the LAN: the window's countdown and networks, while it is up.
  void refreshVisibleLANView();
  void tick() { status.tick(); }
  void expireInvitation() { invitations.expireInvitation(); }
  void invalidateInvitation(bool ready, const std::optional<std::string>& notice) {
    invitations.invalidateInvitation(ready, notice);
  }
  // Drops the invitation when `deviceID` claimed it.
  void invalidateInvitationOf(const Uuid& deviceID) {
    invitations.invalidateInvitationOf(deviceID);
  }

  // The LAN window, made on first use, in front.
  void showLANSetup();
  void startScanPairingFromHome();
  // The LAN window's own actions.
  void selectLANInterface(std::string id);
  void copyLANSetupText();
  void approveInvitation();
  void denyInvitation();
  void regenerateInvitation();
  // The user closed the LAN window, which only hides it.
  void lanSetupClosed() { invalidateInvitation(true, std::nullopt); }
  // The user closed the main window, which only hides it.
  void mainWindowHidden() { invitations.invalidatePendingInvitation(); }

  Date now() const { return environment.wallClock(); }
  Uptime monotonicNow() const { return environment.queue.now(); }

  HelperShellEnvironment environment;
  HelperShellWindows& windows;
  // The owner's work with the keyring, which may wait for its unlock prompt.
  HelperKeyringLane keyringLane{environment.keyringWork, environment.queue};

  // Declared in the order of their dependence: a session's receiver uses the inbox, and a session
  // may be held by the pairing flow, so the files come before both.
  HelperShellTrust trust;
  HelperFileFlow files;
  HelperPairingFlow pairing;
  HelperSessionIntake sessions;
  HelperPlainListeners listeners;
  HelperNetworkProbe networkProbe;
  HelperStatusFlow status;
  HelperRevocationFlow revocation;
  HelperInvitationFlow invitations;
  HelperVideoPreviewLease videoLease{previewLifetime};
  HelperSetupGuideStore setupGuideStore;
  // After the sessions, which it ends, so that it stops its server before they go.
  HelperLANFlow lan;

  // Made once the helper's key is loaded.
  std::shared_ptr<HelperVideoStreamCoordinator> streamCoordinator;
  std::unique_ptr<HelperAppUpdater> updater_;
  MainQueue::Subscription refreshTimer;
  MainQueue::Subscription networkTimer;
  bool sheetOpen = false;
  bool revoking = false;
  std::set<Uuid> revokingPeerIDs;
  std::optional<std::string> loginItemError;
  bool terminating = false;

 private:
  HelperAppDelegate(HelperShellEnvironment environment, HelperShellWindows& windows);

  void finishLaunching(HelperShellTrust::Loaded loaded);
  HelperPlainListeners::Callbacks listenerCallbacks();
  // Whether every stream has stopped.
  bool stopStreams();
  // As the paired devices read at launch ask.
  void presentSetupGuideWhenDue(const std::vector<HelperIdentity>& paired);
  // Runs `work` on the shell as a task of its own, every `interval`, while the shell exists.
  MainQueue::Subscription repeat(Seconds interval, void (HelperAppDelegate::*work)());
};

}  // namespace zavo
