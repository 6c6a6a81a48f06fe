// The LAN enhancement and scan invitations of the shell, on a real link to a phone in a network
// namespace of its own: the shell runs on a queue thread of its own, as it does on the main
// thread, and the phone is the reference client.
#include <gtest/gtest.h>

#include <deque>
#include <functional>

#include "app/shell_rig.h"
#include "companion/control_tls_client.h"
#include "core/pairing/invitation_recovery.h"
#include "platform/linux/kernel_network_interfaces.h"
#include "service/trust/pairing_store.h"
#include "support/control_rig.h"
#include "support/queue_thread.h"
#include "support/raw_peer.h"
#include "support/system.h"
#include "support/temporary_folder.h"
#include "support/test_lan.h"

namespace zavo {
namespace {

using Phase = HelperLANSetupInvitation::Phase;

class LANShell : public testing::Test {
 protected:
  LANShell() {
    auto hardware = std::make_unique<CountingCanvases>();
    canvas = std::make_unique<MacCanvasController>(std::move(hardware));
    shell = thread.sync([&] {
      auto made = HelperAppDelegate::make(
          {
              .queue = thread.queue(),
              .keychain = keychain,
              .defaults = defaults,
              .wallClock = [this] { return dateAfter(currentDate(), Seconds(wallAhead.load())); },
              .accessibility = quiet,
              .injector = std::make_shared<Quiet>(),
              .screen = screen,
              .codec = screen,
              .screenRecording = screen,
              .interfaces = interfaces,
              .loginItem = quiet,
              .workspace = quiet,
              .displayController = displays,
              .canvasController = *canvas,
              .supportFolder = support.path(),
          },
          windows);
      EXPECT_TRUE(made->trust.loadIdentity());
      made->showLANSetup();
      return made;
    });
  }

  ~LANShell() override {
    thread.sync([&] {
      shell->applicationWillTerminate();
      shell.reset();
    });
  }

  // The id of the LAN window's choice for the helper's end of the link.
  std::string linkChoice() {
    return thread.sync([&] {
      for (const auto& option : windows.lanShown->options)
        if (option.title == "有线网络 · lan0 · " + std::string(TestLAN::helperIPv4))
          return option.id;
      ADD_FAILURE() << "the link is not offered";
      return std::string();
    });
  }

  std::string status() {
    return thread.sync([&] { return shell->lan.lanStatus; });
  }

  [[nodiscard]] bool becomesAvailable() {
    return eventually(
        [&] { return status() == "局域网增强：可用 · " + std::string(TestLAN::helperIPv4); });
  }

  std::optional<HelperLANSetupInvitation> invitation() {
    return thread.sync([&] {
      shell->refreshLANView();
      return windows.lanShown->invitation;
    });
  }

  // The phone's end of the control channel, led there by the setup text.
  std::unique_ptr<HelperControlTLSClient> phone() {
    const auto text = thread.sync([&] { return shell->lan.lanSetupText; });
    EXPECT_TRUE(text);
    std::unique_ptr<HelperControlTLSClient> client;
    lan.onPhone([&] {
      client = std::make_unique<HelperControlTLSClient>(
          HelperLANSetupDescriptor::fromSetupText(*text),
          PinnedTLSConnection::Route{interfaces, hardwareNamed("phone0")}, patientTimeouts);
    });
    client->connect();
    return client;
  }

  // How far the Mac's date runs ahead of the real one; read on the LAN's own thread too.
  std::atomic<double> wallAhead{0};
  TestLAN lan;
  QueueThread thread;
  TemporaryFolder support;
  MemoryKeychain keychain;
  MemoryUserDefaults defaults;
  Quiet quiet;
  NoScreen screen;
  KernelNetworkInterfaces interfaces;
  MacDisplayController displays{std::make_unique<NoDisplays>()};
  std::unique_ptr<MacCanvasController> canvas;
  FakeWindows windows;
  std::shared_ptr<HelperAppDelegate> shell;
};

TEST_F(LANShell, PairsAPhoneThatScansTheInvitationAndTheOwnerAllows) {
  const std::string choice = linkChoice();
  thread.sync([&] { shell->lan.changeLAN(true, choice, std::nullopt); });
  ASSERT_TRUE(becomesAvailable());
  EXPECT_EQ(defaults.text(HelperLANFlow::lanPreferenceKey), choice);
  EXPECT_EQ(thread.sync([&] { return windows.lanStatus; }), status()) << "the home window's line";

  thread.sync([&] { shell->invitations.startScanInvitation(); });
  const auto shown = invitation();
  ASSERT_TRUE(shown && shown->scanText);
  EXPECT_EQ(shown->phase, Phase::scannable);
  EXPECT_EQ(shown->secondsRemaining, 120);
  EXPECT_FALSE(shown->canStart);

  // The phone reads the QR code, and says hello with what it read.
  const auto scanned = HelperPairingInvitation::fromScanText(*shown->scanText);
  auto client = phone();
  Device device;
  const auto answer =
      client->exchange({HelperInvitationHello(randomUuid(), device.identity, scanned)});
  ASSERT_TRUE(std::holds_alternative<HelperInvitationChallenge>(answer.value));
  const auto& challenge = std::get<HelperInvitationChallenge>(answer.value);
  device.session = challenge.challenge();

  ASSERT_TRUE(eventually([&] {
    const auto now = invitation();
    return now && now->phase == Phase::awaitingConfirmation && now->canConfirm;
  }));
  EXPECT_EQ(invitation()->displayCode, challenge.challenge().displayCode());
  EXPECT_FALSE(invitation()->scanText) << "the code is taken down once claimed";
  // A request whose time is up cannot be allowed, though the claim still stands.
  wallAhead = (HelperPairingInvitationCoordinator::confirmationLifetime + 1s).count();
  EXPECT_EQ(invitation()->phase, Phase::awaitingConfirmation);
  EXPECT_FALSE(invitation()->canConfirm);
  wallAhead = 0;

  client->send({device.sign(HelperMessageType::pairingConfirm,
                            HelperInvitationRecovery::encode(challenge.binding()))});
  thread.sync([&] { shell->approveInvitation(); });
  const auto ack = client->receive();
  ASSERT_TRUE(std::holds_alternative<SignedHelperMessage>(ack.value));
  EXPECT_EQ(std::get<SignedHelperMessage>(ack.value).messageType, HelperMessageType::ack);

  EXPECT_EQ(invitation()->phase, Phase::committed);
  EXPECT_EQ(thread.sync([&] { return shell->pairing.pairing.notice; }), "配对已保存。");
  const auto record = HelperShellTrust::storeIn(keychain).loadRecord(device.identity.id());
  ASSERT_TRUE(record);
  EXPECT_EQ(record->invitationReceipt(), challenge.binding());

  // The phone's health check comes in over the LAN, and is shown so.
  const auto health = client->exchange({device.sign(HelperMessageType::healthRequest)});
  ASSERT_TRUE(std::holds_alternative<SignedHelperMessage>(health.value));
  EXPECT_EQ(std::get<SignedHelperMessage>(health.value).messageType,
            HelperMessageType::healthResponse);
  EXPECT_EQ(thread.sync([&] { return shell->sessions.lastVerifiedPeer->route; }), "局域网");
  // A phone may keep several requests in flight, and hears in the order it asked.
  std::vector<Uuid> asked;
  for (int request = 0; request < 4; ++request) {
    asked.push_back(randomUuid());
    client->send({device.sign(HelperMessageType::healthRequest, Bytes{}, asked.back())});
  }
  for (const Uuid& requestID : asked) {
    const auto heard = client->receive();
    ASSERT_TRUE(std::holds_alternative<SignedHelperMessage>(heard.value));
    EXPECT_EQ(std::get<SignedHelperMessage>(heard.value).requestID, requestID);
  }

  // Turning it off ends the phone's connection with it.
  thread.sync([&] { shell->lan.changeLAN(false, choice, std::nullopt); });
  EXPECT_EQ(status(), "局域网增强：未开启");
  EXPECT_THROW((void)client->receive(), Error<HelperControlTLSClientError>);
  EXPECT_EQ(thread.sync([&] { return shell->lan.lanSelectionID; }), choice);
}

TEST_F(LANShell, AnInvitationCountsDownAndExpiresOnTheQueuesClock) {
  const std::string choice = linkChoice();
  thread.sync([&] { shell->lan.changeLAN(true, choice, std::nullopt); });
  ASSERT_TRUE(becomesAvailable());
  thread.sync([&] { shell->invitations.startScanInvitation(); });
  const auto first = thread.sync([&] { return shell->invitations.invitationState.invitationID; });

  thread.advance(59.5s);
  EXPECT_EQ(invitation()->secondsRemaining, 61);
  // Asking again while one is shown changes nothing, not even its time.
  thread.sync([&] { shell->invitations.startScanInvitation(); });
  EXPECT_EQ(thread.sync([&] { return shell->invitations.invitationState.invitationID; }), first);
  EXPECT_EQ(invitation()->secondsRemaining, 61);

  thread.advance(60.5s);
  thread.sync([&] { shell->tick(); });
  const auto expired = invitation();
  EXPECT_EQ(expired->phase, Phase::ready);
  EXPECT_EQ(expired->status, "邀请已过期，请重新生成。");
  EXPECT_TRUE(expired->canStart);

  thread.sync([&] { shell->regenerateInvitation(); });
  EXPECT_NE(thread.sync([&] { return shell->invitations.invitationState.invitationID; }), first);
  EXPECT_EQ(invitation()->secondsRemaining, 120);
}

TEST_F(LANShell, StartsOneServerHoweverOftenItIsTurnedOnAndStopsItWhenTurnedOff) {
  const std::string choice = linkChoice();
  thread.sync([&] {
    for (int time = 0; time < 3; ++time) shell->lan.changeLAN(true, choice, std::nullopt);
  });
  ASSERT_TRUE(becomesAvailable());
  (void)phone();

  // Off while a start is under way: nothing of that start may come back.
  thread.sync([&] {
    shell->lan.changeLAN(true, choice, std::nullopt);
    shell->lan.changeLAN(false, choice, std::nullopt);
  });
  EXPECT_EQ(status(), "局域网增强：未开启");
  ASSERT_TRUE(eventually([&] {
    RawPeer late;
    return !late.connect(HelperLANFlow::port, TestLAN::helperIPv4);
  }));
  thread.sync([&] {});
  EXPECT_EQ(status(), "局域网增强：未开启");
  EXPECT_FALSE(thread.sync([&] { return shell->lan.lanServer != nullptr; }));
}

TEST_F(LANShell, AnAddressThatGoesTurnsItOffAndForgetsTheChoice) {
  const std::string choice = linkChoice();
  thread.sync([&] { shell->lan.changeLAN(true, choice, std::nullopt); });
  ASSERT_TRUE(becomesAvailable());
  zavo::shell("ip address delete " + std::string(TestLAN::helperIPv4) + "/24 dev lan0");
  ASSERT_TRUE(eventually(
      [&] { return status() == "网络已变化，局域网增强已关闭。请选择网络后重新开启。"; }));
  EXPECT_EQ(defaults.text(HelperLANFlow::lanPreferenceKey), std::nullopt);
  // With the choice gone, the window offers what is there.
  const auto shown = thread.sync([&] {
    shell->refreshLANView();
    return *windows.lanShown;
  });
  EXPECT_EQ(shown.invitation, std::nullopt);
  if (shown.options.empty())
    EXPECT_EQ(shown.selectedID, std::nullopt);
  else
    EXPECT_EQ(shown.selectedID, shown.options.front().id);
}

TEST_F(LANShell, ASavedChoiceThatIsGoneFailsAtLaunchAndIsNotKept) {
  defaults.set(HelperLANFlow::lanPreferenceKey, std::string("wlan9:99:wifi:10.0.0.9"));
  EXPECT_EQ(thread.sync([&] {
    shell->lan.restore();
    return shell->lan.lanStatus;
  }),
            "局域网增强：正在启动");
  ASSERT_TRUE(eventually(
      [&] { return status() == "局域网增强无法启动。请检查网络、钥匙串访问和端口占用后重试。"; }));
  EXPECT_EQ(defaults.text(HelperLANFlow::lanPreferenceKey), std::nullopt);
  EXPECT_FALSE(thread.sync([&] { return shell->lan.lanBusy; }));
  // And no invitation without the LAN.
  thread.sync([&] { shell->invitations.startScanInvitation(); });
  EXPECT_EQ(thread.sync([&] { return shell->invitations.invitationState.notice; }),
            "局域网未开启，无法生成扫码邀请。");
}

TEST_F(LANShell, AnExpiredSetupCodeIsRenewedOnlyWhenTheOwnerAgrees) {
  // A code made long ago, as a helper that was not started for a year has it.
  {
    const HelperKeychainControlTLSIdentityStore stored(keychain, support.path());
    (void)stored.store().loadOrCreate(currentDate() - std::chrono::days(400));
  }
  const std::string choice = linkChoice();
  thread.sync([&] { shell->lan.changeLAN(true, choice, std::nullopt); });
  ASSERT_TRUE(eventually(
      [&] { return status() == "连接设置码已到期。请更新设置码，再在 iPhone 重新导入。"; }));
  ASSERT_TRUE(thread.sync([&] {
    shell->refreshLANView();
    return windows.lanShown->canRenew;
  }));

  // Declined, nothing changes; agreed, the code is renewed and the LAN starts on it. The keychain
  // may wait for its owner meanwhile, off the main queue, and no second renewal is asked for.
  std::deque<std::function<void()>> held;
  thread.sync([&] {
    shell->environment.keyringWork = [&](std::function<void()> work) {
      held.push_back(std::move(work));
      return true;
    };
  });
  for (const bool agreed : {false, true}) {
    thread.sync([&] {
      shell->lan.renewLANSetupCode();
      ASSERT_EQ(windows.asked.size(), agreed ? 2u : 1u);
      EXPECT_TRUE(
          std::holds_alternative<HelperRenewSetupCodeQuestion>(windows.asked.back().question));
      windows.asked.back().done(agreed);
    });
  }
  thread.sync([&] {
    ASSERT_EQ(held.size(), 1u);
    EXPECT_EQ(shell->lan.lanStatus, "连接设置码已到期。请更新设置码，再在 iPhone 重新导入。");
    shell->lan.renewLANSetupCode();
    EXPECT_EQ(windows.asked.size(), 2u);
    shell->environment.keyringWork = HelperShellEnvironment::runAtOnce;
  });
  held.front()();
  EXPECT_TRUE(eventually([&] {
    return status() == "设置码已更新。请重新开启局域网增强，并在 iPhone 导入新设置码。";
  }));
  EXPECT_FALSE(thread.sync([&] { return shell->lan.lanExpiredFingerprint.has_value(); }));
  thread.sync([&] { shell->lan.changeLAN(true, choice, std::nullopt); });
  EXPECT_TRUE(becomesAvailable());
}

TEST_F(LANShell, ACodeNotYetValidPointsAtTheDateAndOffersNoRenewal) {
  // Made on a clock that ran a month ahead, and since set right.
  {
    const HelperKeychainControlTLSIdentityStore stored(keychain, support.path());
    (void)stored.store().loadOrCreate(currentDate() + std::chrono::days(30));
  }
  const std::string choice = linkChoice();
  thread.sync([&] { shell->lan.changeLAN(true, choice, std::nullopt); });
  ASSERT_TRUE(eventually(
      [&] { return status() == "Mac 的日期早于连接设置码的生效日期。请检查系统日期后重试。"; }));
  const auto shown = thread.sync([&] {
    shell->refreshLANView();
    return *windows.lanShown;
  });
  EXPECT_FALSE(shown.canRenew);
  EXPECT_FALSE(shown.busy);
  EXPECT_EQ(shown.invitation, std::nullopt);
  EXPECT_EQ(defaults.text(HelperLANFlow::lanPreferenceKey), std::nullopt);
}

}  // namespace
}  // namespace zavo
