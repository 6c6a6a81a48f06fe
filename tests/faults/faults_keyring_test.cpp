// The keyring locked under a running helper, or gone altogether: the helper refuses what needs it,
// never takes that for an empty store, and once the keyring is back it is the same helper with the
// same devices.
#include <signal.h>

#include <thread>

#include "crypto/random.h"
#include "faults/fault_rig.h"
#include "support/system.h"

namespace zavo {
namespace {

const std::string keyringProgram = "gnome-keyring-daemon";

bool keyringIsUnlocked() {
  return shell(
             "/usr/bin/dbus-send --session --print-reply --dest=org.freedesktop.secrets "
             "/org/freedesktop/secrets/aliases/default org.freedesktop.DBus.Properties.Get "
             "string:org.freedesktop.Secret.Collection string:Locked 2>&1; true")
             .find("boolean false") != std::string::npos;
}

void lockKeyring() {
  shell(
      "/usr/bin/dbus-send --session --print-reply --dest=org.freedesktop.secrets "
      "/org/freedesktop/secrets org.freedesktop.Secret.Service.Lock "
      "array:objpath:/org/freedesktop/secrets/aliases/default");
  ASSERT_FALSE(keyringIsUnlocked());
}

// The private desktop's keyring, which its own script started, ended by its process id.
void stopKeyring() {
  const auto daemons = processesRunning(keyringProgram);
  ASSERT_EQ(daemons.size(), 1u);
  ASSERT_EQ(kill(*daemons.begin(), SIGTERM), 0);
  ASSERT_TRUE(eventually([] { return processesRunning(keyringProgram).empty(); }));
}

// Started again as the desktop starts it, unlocked with the desktop's password.
void restartKeyring() {
  if (!processesRunning(keyringProgram).empty()) stopKeyring();
  shell("/usr/bin/setsid --fork '" SOURCE_DIR
        "/scripts/desktop.d/keyring' </dev/null >/dev/null 2>&1");
  ASSERT_TRUE(eventually(keyringIsUnlocked));
}

// A device that the helper refuses hears so, or is cut off, and is never served.
void expectRefused(Device& device) {
  RawPeer phone;
  if (!phone.connect(plainPort) || !resume(phone, device)) return;
  EXPECT_FALSE(ask(phone, device, HelperMessageType::healthRequest)) << "served while locked";
}

// However a test ends, the next one finds the keyring served and unlocked.
struct KeyringRestorer {
  ~KeyringRestorer() {
    if (!keyringIsUnlocked()) restartKeyring();
  }
};

using KeyringFaults = HelperFaults;

TEST_F(KeyringFaults, ALockedOrStoppedKeyringLosesNeitherTheIdentityNorThePairings) {
  const KeyringRestorer restorer;
  Device device;
  std::optional<HelperIdentity> helper;
  {
    RawPeer phone = pairedPhone(device);
    ASSERT_FALSE(HasFatalFailure());
    helper = helperOf(phone, device);
    ASSERT_TRUE(helper);
  }

  // Under the running helper, and across the status refreshes that reread the devices.
  lockKeyring();
  ASSERT_FALSE(HasFatalFailure());
  expectRefused(device);
  std::this_thread::sleep_for(6s);
  expectRefused(device);
  stopHelper();

  // A helper that starts with the keyring locked, or with none at all, makes no new identity; it
  // does without a listener until it is started again.
  startHelper(false);
  expectRefused(device);
  stopHelper();
  stopKeyring();
  ASSERT_FALSE(HasFatalFailure());
  startHelper(false);
  expectRefused(device);
  stopHelper();

  restartKeyring();
  ASSERT_FALSE(HasFatalFailure());
  startHelper();
  RawPeer phone = connectedPhone();
  ASSERT_TRUE(resume(phone, device));
  EXPECT_EQ(helperOf(phone, device), helper);
}

// A keyring that does not answer, as while its owner is asked for its password, holds up neither
// the helper's main queue nor its quitting: the stop's own limit is well below the bus's.
TEST_F(KeyringFaults, AKeyringThatDoesNotAnswerAtLaunchLetsTheHelperQuitAtOnce) {
  const KeyringRestorer restorer;
  stopHelper();
  const auto daemons = processesRunning(keyringProgram);
  ASSERT_EQ(daemons.size(), 1u);
  const pid_t keyring = *daemons.begin();
  ASSERT_EQ(kill(keyring, SIGSTOP), 0);
  const struct Resume {
    pid_t keyring;
    ~Resume() { kill(keyring, SIGCONT); }
  } resume{keyring};

  startHelper(false);
  stopHelper();
}

}  // namespace
}  // namespace zavo
