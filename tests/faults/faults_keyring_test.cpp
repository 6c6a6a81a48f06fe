// The keyring locked under a running helper, or gone altogether: the helper refuses what needs it,
// never takes that for an empty store, and once the keyring is back it is the same helper with the
// same devices.
#include <signal.h>

#include <fstream>
#include <thread>
#include <utility>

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

// While it lives, the keyring takes calls and never answers them, as while its owner is asked for
// its password.
struct StoppedKeyring {
  StoppedKeyring() {
    const auto daemons = processesRunning(keyringProgram);
    EXPECT_EQ(daemons.size(), 1u);
    if (daemons.size() == 1) keyring = *daemons.begin();
    EXPECT_EQ(kill(keyring, SIGSTOP), 0);
  }
  ~StoppedKeyring() { resume(); }
  StoppedKeyring(const StoppedKeyring&) = delete;
  StoppedKeyring& operator=(const StoppedKeyring&) = delete;

  void resume() {
    if (keyring > 0) kill(std::exchange(keyring, 0), SIGCONT);
  }

  pid_t keyring = 0;
};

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
  const StoppedKeyring stopped;
  startHelper(false);
  stopHelper();
}

// What the owner asks of a keyring that does not answer waits for it off the main queue: the
// windows still answer a screen reader, which they do only from there, and quitting works at once.
// Each press below would otherwise leave the next question unanswered.
TEST_F(KeyringFaults, AnApprovalWaitsForTheKeyringCompletesOnceItAnswersAndLetsTheHelperQuit) {
  const KeyringRestorer restorer;
  Device device;
  RawPeer phone = connectedPhone();
  requestPairing(phone, device);
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_TRUE(phone.send(sample::frameOf({device.sign(HelperMessageType::pairingConfirm)})));

  StoppedKeyring stopped;
  ASSERT_TRUE(pressWhenShown("配对码一致，允许此设备"));
  EXPECT_TRUE(comesToShow("已允许，正在等待 Zavo 完成配对验证。"));
  EXPECT_TRUE(pressOnPage("文件传输", "选择文件夹"));
  EXPECT_TRUE(pressWhenShown("取消"));

  stopped.resume();
  const auto ack = signedReply(phone);
  ASSERT_TRUE(ack);
  EXPECT_EQ(ack->messageType, HelperMessageType::ack);
  EXPECT_TRUE(serves(phone, device));

  // Once more, and the owner quits while the keyring still waits.
  Device second(2);
  RawPeer other = connectedPhone();
  ASSERT_TRUE(pressWhenShown("连接与设备"));
  requestPairing(other, second, false);
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_TRUE(other.send(sample::frameOf({second.sign(HelperMessageType::pairingConfirm)})));
  const StoppedKeyring again;
  ASSERT_TRUE(pressWhenShown("配对码一致，允许此设备"));
  EXPECT_TRUE(comesToShow("已允许，正在等待 Zavo 完成配对验证。"));
  stopHelper();
}

TEST_F(KeyringFaults, ARevocationWaitsForTheKeyringAndLetsTheHelperQuitAtOnce) {
  const KeyringRestorer restorer;
  Device device;
  RawPeer phone = pairedPhone(device);
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_TRUE(comesToShow(revokeButtonOf(device)));

  const StoppedKeyring stopped;
  ASSERT_TRUE(pressOnPage("连接与设备", revokeButtonOf(device)));
  ASSERT_TRUE(pressWhenShown("解除此设备"));
  EXPECT_TRUE(pressOnPage("文件传输", "选择文件夹"));
  EXPECT_TRUE(pressWhenShown("取消"));
  stopHelper();
}

TEST_F(KeyringFaults, AFileForADeviceWaitsForTheKeyringAndLetsTheHelperQuitAtOnce) {
  const KeyringRestorer restorer;
  Device device;
  RawPeer phone = pairedPhone(device);
  ASSERT_FALSE(HasFatalFailure());
  // Its card shows once the helper has read it back, and with it the recipient to send to.
  ASSERT_TRUE(comesToShow(revokeButtonOf(device)));
  const auto file = scratch / "note.txt";
  std::ofstream(file) << "for the phone";

  const StoppedKeyring stopped;
  ASSERT_TRUE(pressOnPage("文件传输", "发送文件…"));
  ASSERT_TRUE(fill("发送到 Zavo · " + shortID(device), file.string()));
  ASSERT_TRUE(pressWhenShown("准备发送"));
  EXPECT_TRUE(comesToShow("正在准备文件…"));
  EXPECT_TRUE(pressOnPage("连接与设备", revokeButtonOf(device)));
  EXPECT_TRUE(pressWhenShown("取消"));
  stopHelper();
}

}  // namespace
}  // namespace zavo
