// The keyring locked under a running helper, or gone altogether: the helper refuses what needs it,
// never takes that for an empty store, and once the keyring is back it is the same helper with the
// same devices.
#include <signal.h>

#include <fstream>
#include <thread>
#include <utility>

#include "crypto/digest.h"
#include "crypto/random.h"
#include "faults/fault_rig.h"
#include "support/keyring_owner.h"
#include "support/system.h"

namespace zavo {
namespace {

const std::string keyringProgram = "gnome-keyring-daemon";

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

class KeyringFaults : public HelperFaults {
 protected:
  // SIGTERM, and the helper gone from the process table in order, however its keyring is. The
  // keyring, which serves the desktop's other programs too, stays.
  void expectStopsAtOnce() {
    stopHelper();
    EXPECT_TRUE(processesRunning("ZavoMacHelper").empty());
    EXPECT_EQ(processesRunning(keyringProgram).size(), 1u);
  }
};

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

// Nobody answers the prompt, which stays up; quitting waits for it neither at launch, where the
// helper waits for the owner to unlock its key, nor under a running helper, whose reads go on.
TEST_F(KeyringFaults, QuittingNeverWaitsForAPromptThatNobodyAnswers) {
  const KeyringRestorer restorer;
  const KeyringPrompter prompter;
  stopHelper();
  lockKeyring();
  startHelper(false);
  EXPECT_TRUE(KeyringPrompter::showsPrompt());
  expectStopsAtOnce();

  unlockKeyringElsewhere();
  ASSERT_FALSE(HasFatalFailure());
  startHelper();
  Device device;
  RawPeer phone = pairedPhone(device);
  ASSERT_FALSE(HasFatalFailure());
  lockKeyring();
  EXPECT_FALSE(serves(phone, device));
  EXPECT_TRUE(eventually(KeyringPrompter::showsPrompt));
  // Refreshing the window's devices every second meanwhile, as it does.
  std::this_thread::sleep_for(10s);
  expectStopsAtOnce();
}

// At launch the helper waits for its key with the prompt up, and an unlock made by another program
// starts it as the owner's answer would.
TEST_F(KeyringFaults, AHelperStartedLockedServesOnceAnotherProgramUnlocksTheKeyring) {
  const KeyringRestorer restorer;
  const KeyringPrompter prompter;
  Device device;
  { RawPeer paired = pairedPhone(device); }
  ASSERT_FALSE(HasFatalFailure());
  stopHelper();
  lockKeyring();
  startHelper(false);
  EXPECT_TRUE(KeyringPrompter::showsPrompt());
  EXPECT_FALSE(RawPeer().connect(plainPort)) << "listening without its key";

  unlockKeyringElsewhere();
  ASSERT_FALSE(HasFatalFailure());
  RawPeer phone = connectedPhone();
  ASSERT_TRUE(resume(phone, device));
  EXPECT_TRUE(serves(phone, device));
  EXPECT_TRUE(KeyringPrompter::showsPrompt());
}

// A connection of the device, resumed while the keyring was unlocked, with an upload begun on it
// when asked for.
struct OpenSession {
  OpenSession(const Device& paired, bool uploading) : device(paired) {
    EXPECT_TRUE(resume(phone, device));
    if (!uploading) return;
    const auto begun = uploadStep(phone, device,
                                  {.operation = FileTransferOperation::begin,
                                   .transferID = transfer,
                                   .name = "note.bin",
                                   .size = FileTransferLimits::chunkBytes});
    EXPECT_FALSE(begun.failure) << rawValue(*begun.failure);
  }

  // What the device gets in answer, up to the end of the connection.
  std::vector<Bytes> answerTo(const SignedHelperMessage& request) {
    std::vector<Bytes> got;
    if (!phone.send(sample::frameOf({request}))) return got;
    while (auto payload = phone.receivePayload()) got.push_back(std::move(*payload));
    return got;
  }
  std::vector<Bytes> answerToHealth() {
    return answerTo(device.sign(HelperMessageType::healthRequest));
  }
  std::vector<Bytes> answerToChunk() {
    return answerTo(
        device.sign(HelperMessageType::fileRequest,
                    FileTransferRequest{.operation = FileTransferOperation::chunk,
                                        .transferID = transfer,
                                        .offset = 0,
                                        .bytes = Bytes(FileTransferLimits::chunkBytes, 'x')}));
  }

  Device device;
  RawPeer phone = connectedPhone();
  Uuid transfer = randomUuid();
};

// Whichever request meets the locked keyring first, a health request or the next chunk of an
// upload, the device gets at once what it gets for each one after it. Once another program has
// unlocked the keyring, the device is served again, the prompt still up.
TEST_F(KeyringFaults, WhileThePromptIsUpEveryRequestIsRefusedAlikeAndAnUnlockElsewhereServes) {
  const KeyringRestorer restorer;
  const KeyringPrompter prompter;
  const auto folder = scratch / "received";
  std::filesystem::create_directories(folder);
  restartReceivingInto(folder);
  Device device;
  { RawPeer paired = pairedPhone(device); }
  ASSERT_FALSE(HasFatalFailure());

  for (const bool chunkFirst : {true, false}) {
    SCOPED_TRACE(chunkFirst ? "a chunk first" : "a health request first");
    // The first one uploads.
    std::vector<OpenSession> sessions;
    for (int count = 0; count < 4; ++count) sessions.emplace_back(device, count == 0);
    ASSERT_FALSE(HasFatalFailure());
    lockKeyring();
    const auto first = chunkFirst ? sessions[0].answerToChunk() : sessions[1].answerToHealth();
    EXPECT_FALSE(first.empty());
    EXPECT_EQ(chunkFirst ? sessions[1].answerToHealth() : sessions[0].answerToChunk(), first);
    EXPECT_TRUE(eventually(KeyringPrompter::showsPrompt));
    for (auto& next : {&sessions[2], &sessions[3]}) EXPECT_EQ(next->answerToHealth(), first);

    unlockKeyringElsewhere();
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_TRUE(KeyringPrompter::showsPrompt());
    RawPeer phone = connectedPhone();
    ASSERT_TRUE(resume(phone, device));
    EXPECT_TRUE(serves(phone, device));
    const Bytes contents = randomBytes(1'000);
    EXPECT_FALSE(upload(phone, device, "after.bin", contents).failure);
    EXPECT_EQ(contentsOf(folder / "after.bin"), contents);
    std::filesystem::remove(folder / "after.bin");
  }
}

}  // namespace
}  // namespace zavo
