// The shell's flows together, as a device and the owner go through them.
#include <deque>
#include <fstream>
#include <future>
#include <thread>

#include "core/requests/canvas.h"
#include "core/requests/health_report.h"
#include "shell_rig.h"
#include "support/temporary_folder.h"
#include "ui/model/texts.h"

namespace zavo {
namespace {

using Shell = ShellRig;

const HelperCanvasSize canvasSize{1280, 800, false};

HelperServiceFailure failureOf(const FakeConnection& connection) {
  return std::get<HelperServiceFailure>(connection.sent->back().value);
}

TEST_F(Shell, PairsByCodeOnlyAfterTheOwnerApprovesAndThenHearsFromTheDevice) {
  loadIdentity();
  Device device;
  FakeConnection connection;
  shell->enablePairing();
  pairingHello(device, connection);
  ASSERT_TRUE(shell->pairing.pairing.pending);
  EXPECT_EQ(shell->pairing.pairing.pending->displayCode, device.session->displayCode());
  EXPECT_TRUE(windows.last->hasPending);
  EXPECT_GE(windows.shown, 2);

  // The device's confirmation waits for the owner.
  deliver(connection, {device.sign(HelperMessageType::pairingConfirm)});
  EXPECT_TRUE(shell->trust.store.loadAll().empty());
  shell->pairing.approve();
  EXPECT_EQ(connection.lastSigned().messageType, HelperMessageType::ack);
  EXPECT_EQ(shell->trust.store.loadAll(), std::vector{device.identity});
  EXPECT_EQ(shell->pairing.pairing.notice,
            helperLocalized("Mac 已保存授权，等待 iPhone 验证回执。"));
  EXPECT_FALSE(shell->pairing.awaitingPair);

  deliver(connection, {device.sign(HelperMessageType::healthRequest)});
  const auto report = json::decode<HelperHealthReport>(connection.lastSigned().payload);
  EXPECT_EQ(report.serviceVersion, "1.2 (45)");
  EXPECT_EQ(shell->pairing.pairing.notice,
            helperLocalized("已收到 iPhone 的认证请求；可在 iPhone 查看验证结果。"));
  EXPECT_EQ(shell->sessions.lastVerifiedPeer->route, "Tailscale");
  EXPECT_EQ(windows.last->recipients,
            (std::vector<HelperUIPeer>{{device.identity.id(), "iPhone"}}));
}

TEST_F(Shell, RefusesEveryConnectionWithoutAnIdentityOrWhileRevokingAll) {
  FakeConnection withoutIdentity;
  deliver(withoutIdentity, {PairingHello{randomUuid(), sample::device()}});
  EXPECT_EQ(*withoutIdentity.cancelled, 1);
  EXPECT_TRUE(shell->sessions.sessions.empty());

  loadIdentity();
  shell->revoking = true;
  FakeConnection whileRevoking;
  deliver(whileRevoking, {PairingHello{randomUuid(), sample::device()}});
  EXPECT_EQ(*whileRevoking.cancelled, 1);
  EXPECT_TRUE(whileRevoking.sent->empty());
}

TEST_F(Shell, EndsARequestThatTheOwnerLeftAndAnApprovalThatTheDeviceNeverCompleted) {
  loadIdentity();
  Device device;
  FakeConnection left;
  shell->enablePairing();
  pairingHello(device, left);
  letPass(HelperServiceSession::pairingChallengeLifetime);
  shell->refreshStatus();
  EXPECT_FALSE(shell->pairing.pending);
  EXPECT_EQ(*left.finished, 1);
  EXPECT_EQ(shell->pairing.pairing.notice, helperLocalized("配对码已过期，请重新开启配对后重试。"));

  Device silent(2);
  FakeConnection unfinished;
  shell->enablePairing();
  pairingHello(silent, unfinished);
  shell->pairing.approve();
  ASSERT_TRUE(shell->pairing.awaitingPair);
  letPass(HelperServiceSession::pairingChallengeLifetime);
  shell->status.tick();
  EXPECT_FALSE(shell->pairing.awaitingPair);
  EXPECT_EQ(*unfinished.finished, 1);
  EXPECT_EQ(shell->pairing.pairing.notice,
            helperLocalized("Zavo 未完成配对验证，请重新开启配对后重试。"));
}

TEST_F(Shell, ADroppedConnectionTakesItsRequestAlong) {
  loadIdentity();
  Device device;
  FakeConnection connection;
  shell->enablePairing();
  pairingHello(device, connection);
  shell->sessions.endSession(connection.handle.id);
  EXPECT_FALSE(shell->pairing.pending);
  EXPECT_FALSE(shell->pairing.pairing.pending);
  EXPECT_TRUE(shell->sessions.connectionUUIDs.empty());
  EXPECT_EQ(shell->pairing.pairing.notice,
            helperLocalized("配对连接已断开，请重新开启配对后重试。"));
}

TEST_F(Shell, AKeychainThatCannotBeReadEmptiesTheDevicesUntilItCanAgain) {
  loadIdentity();
  for (const std::uint8_t number : {std::uint8_t{3}, std::uint8_t{2}})
    shell->trust.store.save(sample::device(number));
  shell->refreshStatus();
  ASSERT_EQ(shell->trust.recipientPeers.size(), 2U);
  EXPECT_LT(shell->trust.recipientPeers[0].id().text(LetterCase::upper),
            shell->trust.recipientPeers[1].id().text(LetterCase::upper));
  EXPECT_EQ(shell->files.selectedRecipientID, shell->trust.recipientPeers[0].id());
  EXPECT_TRUE(shell->trust.pairedSnapshot.contains(sample::device(3)));

  Device waiting(4);
  FakeConnection connection;
  shell->enablePairing();
  pairingHello(waiting, connection);
  keychain.failure = KeychainStatus::locked;
  shell->refreshStatus();
  EXPECT_TRUE(shell->trust.recipientPeers.empty());
  EXPECT_FALSE(shell->files.selectedRecipientID);
  EXPECT_FALSE(shell->pairing.pending);
  EXPECT_GE(*connection.finished, 1);
  EXPECT_EQ(shell->pairing.pairing.notice,
            helperLocalized("无法读取已配对设备，请退出 Vantile助手后重试。"));

  keychain.failure.reset();
  shell->refreshStatus();
  EXPECT_EQ(shell->trust.recipientPeers.size(), 2U);
}

TEST_F(Shell, TellsWhyTheKeychainCannotBeReadOncePerChange) {
  loadIdentity();
  const auto refreshes = [&](int times) {
    testing::internal::CaptureStderr();
    for (int refresh = 0; refresh < times; ++refresh) shell->refreshStatus();
    return testing::internal::GetCapturedStderr();
  };
  const auto lines = [](const std::string& written, std::string_view line) {
    std::size_t count = 0;
    for (auto at = written.find(line); at != std::string::npos; at = written.find(line, at + 1))
      ++count;
    return count;
  };
  keychain.failure = KeychainStatus::noService;
  std::string written = refreshes(3);
  EXPECT_EQ(lines(written, "could not be read: no keyring service answers\n"), 1u) << written;
  EXPECT_EQ(written.find("-25291"), std::string::npos) << written;
  keychain.failure = KeychainStatus::locked;
  written = refreshes(3);
  EXPECT_EQ(lines(written, "could not be read: the keyring is locked\n"), 1u) << written;
  keychain.failure.reset();
  written = refreshes(2);
  EXPECT_EQ(lines(written, "The paired devices can be read again\n"), 1u) << written;
  keychain.failure = KeychainStatus::locked;
  EXPECT_EQ(lines(refreshes(1), "could not be read: the keyring is locked\n"), 1u);
}

TEST_F(Shell, RevokingOneDeviceClosesThePairingWindowAndFreesTheCanvas) {
  loadIdentity();
  Device revoked;
  FakeConnection revokedConnection;
  pair(revoked, revokedConnection);
  shell->refreshStatus();
  ASSERT_EQ(
      canvas
          ->handle({.operation = HelperCanvasRequest::Operation::configure, .size = canvasSize},
                   revoked.identity)
          .status,
      HelperCanvasStatus::ready);

  Device newcomer(2);
  FakeConnection newcomerConnection;
  shell->enablePairing();
  pairingHello(newcomer, newcomerConnection);
  ASSERT_TRUE(shell->pairing.pairing.pending);

  shell->revocation.performRevokePeer(revoked.identity);
  EXPECT_TRUE(shell->trust.store.loadAll().empty());
  EXPECT_TRUE(shell->trust.blockedPeerIDs.contains(revoked.identity.id()));
  EXPECT_EQ(failureOf(revokedConnection), HelperServiceFailure::pairingRequired);
  EXPECT_FALSE(shell->sessions.sessions.contains(revokedConnection.handle.id));
  EXPECT_EQ(*canvases->releases, 1);
  // The notice replaces the window and the request it showed.
  EXPECT_FALSE(shell->pairing.pairing.pending);
  EXPECT_FALSE(shell->pairing.pairing.windowEndsAt);
  EXPECT_EQ(shell->pairing.pairing.notice,
            helperLocalized("已解除与 Zavo · %@ 的配对；其他设备不受影响。",
                            {revoked.identity.id().text(LetterCase::upper).substr(0, 8)}));

  // So the revoked device cannot ask again through the window that was open.
  Device again;
  FakeConnection returning;
  deliver(returning, {PairingHello{randomUuid(), again.identity}});
  EXPECT_EQ(failureOf(returning), HelperServiceFailure::pairingClosed);

  // Until the owner opens pairing again, it cannot come back at all.
  shell->sessions.endSession(newcomerConnection.handle.id);
  shell->pairing.pairing.open(now);
  FakeConnection returningLater;
  pairingHello(again, returningLater);
  shell->pairing.approve();
  deliver(returningLater, {again.sign(HelperMessageType::pairingConfirm)});
  EXPECT_EQ(failureOf(returningLater), HelperServiceFailure::pairingRequired);
}

TEST_F(Shell, RevokingAllForgetsEveryConnectionAndTheCanvasBeforeTheRecordsGo) {
  loadIdentity();
  Device first, second(2);
  FakeConnection one, two;
  pair(first, one);
  pair(second, two);
  shell->refreshStatus();
  ASSERT_EQ(
      canvas
          ->handle({.operation = HelperCanvasRequest::Operation::configure, .size = canvasSize},
                   second.identity)
          .status,
      HelperCanvasStatus::ready);

  shell->confirmRevoke();
  ASSERT_EQ(windows.asked.size(), 1U);
  EXPECT_TRUE(shell->sheetOpen);
  windows.asked[0].done(true);
  EXPECT_FALSE(shell->sheetOpen);
  EXPECT_TRUE(shell->revoking);
  EXPECT_TRUE(shell->sessions.sessions.empty());
  EXPECT_TRUE(shell->sessions.connectionUUIDs.empty());
  EXPECT_EQ(*canvases->releases, 1);
  EXPECT_FALSE(shell->trust.pairedSnapshot.contains(first.identity));
  EXPECT_EQ(shell->trust.store.loadAll().size(), 2U);

  queue.runPosted();
  EXPECT_FALSE(shell->revoking);
  EXPECT_TRUE(shell->trust.store.loadAll().empty());
  EXPECT_EQ(shell->pairing.pairing.notice,
            helperLocalized("已撤销全部配对。需要连接时请重新配对。"));
}

TEST_F(Shell, RevokingAllEndsTheRunningStreamBeforeTheRecordsGo) {
  loadIdentity();
  Device device;
  FakeConnection connection;
  pair(device, connection);
  // The control session of the sample helper, whose key signs the stream's challenge.
  shell->streamCoordinator = HelperVideoStreamCoordinator::create(
      sample::helperKey(), [](const HelperIdentity&) { return true; },
      {.interfaces = screen, .source = [] { return nullptr; }});
  auto control = sample::challenge().fields();
  control.expiresAt = currentDate() + 600s;
  std::promise<HelperVideoStreamOutcome> made;
  shell->streamCoordinator->make(
      {.request = VideoStreamRequest({.resolution = VideoStreamResolution::p1080,
                                      .frameRate = VideoStreamFrameRate::fps60,
                                      .targetBitRate = 8'000'000,
                                      .nonce = Bytes(16, 3)}),
       .requestID = randomUuid(),
       .control = PairingChallenge(control)},
      "127.0.0.1", std::nullopt,
      [&](HelperVideoStreamOutcome outcome) { made.set_value(std::move(outcome)); });
  ASSERT_TRUE(made.get_future().get().succeeded());

  shell->confirmRevoke();
  windows.asked.at(0).done(true);
  // The stream stops on threads of its own, and only then do the records go.
  for (int turn = 0; turn < 500 && shell->revoking; ++turn) {
    queue.runPosted();
    std::this_thread::sleep_for(10ms);
  }
  ASSERT_FALSE(shell->revoking);
  EXPECT_TRUE(shell->trust.store.loadAll().empty());
  bool idle = false;
  shell->streamCoordinator->stopAll([&] { idle = true; });
  EXPECT_TRUE(idle) << "the stream still runs";
}

TEST_F(Shell, AnAlertOrPanelThatIsUpKeepsEveryOtherSheetAndPairingBack) {
  loadIdentity();
  shell->trust.store.save(sample::device());
  shell->refreshStatus();
  shell->confirmRevoke();
  const int shown = windows.shown;
  shell->enablePairing();
  shell->files.chooseFolder();
  shell->files.chooseOutgoing();
  shell->confirmRevokePeer(sample::device().id());
  EXPECT_EQ(windows.asked.size(), 1U);
  EXPECT_TRUE(windows.panels.empty());
  EXPECT_FALSE(shell->pairing.pairing.windowEndsAt);
  EXPECT_EQ(windows.shown, shown + 4);
  EXPECT_FALSE(shell->isEnabled(HelperMenuAction::enablePairing));
  EXPECT_TRUE(shell->isEnabled(HelperMenuAction::show));

  // Cancelled: nothing but the sheet changes.
  windows.asked[0].done(false);
  EXPECT_FALSE(shell->sheetOpen);
  EXPECT_EQ(shell->trust.store.loadAll().size(), 1U);
}

TEST_F(Shell, HoldsAnUpdateBackWhileADeviceIsConnectedOrPairing) {
  // A build without a feed says so, and offers no check.
  shell->updater().start();
  ASSERT_FALSE(windows.updates.empty());
  EXPECT_EQ(windows.updates.back().statusText, helperLocalized("此构建未启用在线更新"));
  EXPECT_FALSE(shell->isEnabled(HelperMenuAction::checkForUpdates));

  loadIdentity();
  EXPECT_FALSE(shell->updateActivity().shouldDeferInstall());
  Device device;
  FakeConnection connection;
  shell->enablePairing();
  EXPECT_TRUE(shell->updateActivity().pairing);
  pair(device, connection);
  EXPECT_TRUE(shell->updateActivity().connected);
  shell->sessions.endSession(connection.handle.id);
  shell->closePairing();
  EXPECT_FALSE(shell->updateActivity().shouldDeferInstall());
}

TEST_F(Shell, AStreamWaitsForAPreviewThatIsStillAskedFor) {
  loadIdentity();
  const auto coordinator = HelperVideoStreamCoordinator::create(
      shell->trust.identity->privateKey, [](const HelperIdentity&) { return true; },
      {.interfaces = screen, .source = [] { return nullptr; }});
  const auto factory =
      shell->sessions.makeStreamFactory(coordinator, randomUuid(), "127.0.0.1", {});
  int stoppedPreviews = 0;
  ASSERT_TRUE(shell->videoLease.acquire(randomUuid(), queue.now(), [&] { ++stoppedPreviews; }));

  std::optional<HelperVideoStreamOutcome> outcome;
  const VideoStreamRequest request({.resolution = VideoStreamResolution::p1080,
                                    .frameRate = VideoStreamFrameRate::fps60,
                                    .targetBitRate = 8'000'000,
                                    .nonce = Bytes(16, 3)});
  factory({.request = request, .requestID = randomUuid(), .control = sample::challenge()},
          [&](HelperVideoStreamOutcome made) { outcome = std::move(made); });
  ASSERT_TRUE(outcome);
  EXPECT_THROW(
      {
        try {
          (void)outcome->lease();
        } catch (const Error<HelperVideoStreamCoordinatorError>& error) {
          EXPECT_EQ(error.code(), HelperVideoStreamCoordinatorError::busy);
          throw;
        }
      },
      Error<HelperVideoStreamCoordinatorError>);
  EXPECT_EQ(stoppedPreviews, 0);
}

TEST_F(Shell, TakesAnInvitationOnlyFromTheLANAndOnlyWhileItRuns) {
  loadIdentity();
  FakeConnection plain;
  deliver(plain, {HelperInvitationHello(randomUuid(), sample::device(), sample::invitation())});
  ASSERT_FALSE(plain.sent->empty());
  EXPECT_EQ(std::get<HelperServiceFailure>(plain.sent->back().value),
            HelperServiceFailure::pairingDenied);
  EXPECT_FALSE(shell->invitations.invitationSession);

  // Without the LAN there is no QR code, and asking for one still closes the pairing window and
  // refuses the request that waits in it: the two ways of pairing never run at once.
  Device device;
  FakeConnection waiting;
  shell->enablePairing();
  pairingHello(device, waiting);
  ASSERT_TRUE(shell->pairing.pending);
  shell->invitations.startScanInvitation();
  EXPECT_FALSE(shell->pairing.pairing.isOpen(now));
  EXPECT_FALSE(shell->pairing.pending || shell->pairing.pairing.pending);
  EXPECT_EQ(failureOf(waiting), HelperServiceFailure::pairingDenied);
  EXPECT_GT(*waiting.finished, 0);
  EXPECT_EQ(shell->invitations.invitationState.notice, "局域网未开启，无法生成扫码邀请。");
  shell->showLANSetup();
  EXPECT_EQ(windows.lanShown->invitation, std::nullopt);

  // Dropping what is not there leaves it unavailable, with or without a new one to come.
  for (const bool ready : {false, true}) {
    shell->invalidateInvitation(ready, std::nullopt);
    EXPECT_EQ(shell->invitations.invitationState.phase,
              HelperInvitationUIState::Phase::unavailable);
  }
}

TEST_F(Shell, LeavesARequestByCodeToTheHomeWindowWhenTheLANWindowAnswers) {
  loadIdentity();
  Device device;
  FakeConnection connection;
  shell->enablePairing();
  pairingHello(device, connection);
  shell->denyInvitation();
  shell->approveInvitation();
  EXPECT_TRUE(shell->pairing.pending);
  EXPECT_TRUE(shell->pairing.pairing.pending);
  EXPECT_FALSE(shell->pairing.awaitingPair);
}

// The keychain may wait for the user to unlock it, so the refresh reads it elsewhere, draws what it
// has, and takes in only a reading that nothing has overtaken.
TEST_F(Shell, ReadsThePairedDevicesOffTheMainQueueAndDropsAReadingThatAChangeOvertook) {
  loadIdentity();
  const auto store = HelperShellTrust::storeIn(keychain);
  store.save(sample::device(1));
  std::deque<std::function<void()>> held;
  shell->environment.keyringWork = [&](std::function<void()> work) {
    held.push_back(std::move(work));
    return true;
  };
  const auto shownPeers = [&] {
    std::vector<Uuid> ids;
    for (const auto& peer : windows.last->recipients) ids.push_back(peer.id);
    return ids;
  };
  const auto runHeld = [&] {
    auto work = std::move(held.front());
    held.pop_front();
    work();
  };

  shell->refreshStatus();
  ASSERT_EQ(held.size(), 1u);
  EXPECT_TRUE(shownPeers().empty()) << "drawn without waiting for the keychain";
  runHeld();
  queue.runPosted();
  EXPECT_EQ(shownPeers(), std::vector{sample::device(1).id()});

  // A device is saved while the next reading is on its way back.
  shell->refreshStatus();
  runHeld();
  store.save(sample::device(2));
  shell->trust.pairedSnapshot.insert(sample::device(2));
  queue.runPosted();
  EXPECT_TRUE(shell->trust.pairedSnapshot.contains(sample::device(2)));
  ASSERT_EQ(held.size(), 1u) << "read again";
  runHeld();
  queue.runPosted();
  EXPECT_EQ(shownPeers().size(), 2u);
  EXPECT_TRUE(shell->trust.pairedSnapshot.contains(sample::device(2)));
}

// The keychain may wait for its owner to unlock it at launch; the launch goes on once it answers,
// and the owner may quit meanwhile. (Every test of the built helper sees the launch go on.)
TEST_F(Shell, QuitsAtOnceWhileTheKeychainIsReadAtLaunchAndGoesNoFurther) {
  std::deque<std::function<void()>> held;
  shell->environment.keyringWork = [&](std::function<void()> work) {
    held.push_back(std::move(work));
    return true;
  };

  shell->applicationDidFinishLaunching();
  ASSERT_EQ(held.size(), 1u) << "the keychain is read off the main queue";
  EXPECT_EQ(windows.shown, 0);
  EXPECT_FALSE(shell->trust.identity);

  shell->applicationWillTerminate();
  held.front()();
  queue.runPosted();
  EXPECT_EQ(windows.shown, 0) << "a launch that the owner quit during does not go on";
  EXPECT_FALSE(shell->trust.identity);
  EXPECT_EQ(keychain.items.count("helper-identity"), 1u)
      << "the key made is kept for the next launch";
}

// The keychain may wait for its owner to unlock it. What the owner asks of it then waits off the
// main queue, and ends as it would have, or with the words of a failure.
TEST_F(Shell, WhatTheOwnerAsksOfTheKeychainWaitsOffTheMainQueue) {
  loadIdentity();
  std::deque<std::function<void()>> held;
  shell->environment.keyringWork = [&](std::function<void()> work) {
    held.push_back(std::move(work));
    return true;
  };
  const auto answerOne = [&] {
    ASSERT_FALSE(held.empty()) << "nothing waits for the keychain";
    auto work = std::move(held.front());
    held.pop_front();
    work();
    queue.runPosted();
  };
  // The keychain answers everything asked of it so far, and what that asks in turn.
  const auto answer = [&] {
    answerOne();
    while (!held.empty()) answerOne();
  };

  // The approval: the device hears of it once its record is stored.
  Device device;
  FakeConnection connection;
  shell->enablePairing();
  pairingHello(device, connection);
  deliver(connection, {device.sign(HelperMessageType::pairingConfirm)});
  const auto sent = connection.sent->size();
  shell->pairing.approve();
  EXPECT_FALSE(shell->pairing.pairing.pending);
  EXPECT_EQ(connection.sent->size(), sent) << "acknowledged before the record was stored";
  EXPECT_FALSE(shell->trust.pairedSnapshot.contains(device.identity));
  answer();
  EXPECT_EQ(connection.lastSigned().messageType, HelperMessageType::ack);
  EXPECT_TRUE(shell->trust.pairedSnapshot.contains(device.identity));
  EXPECT_EQ(shell->pairing.pairing.notice,
            helperLocalized("Mac 已保存授权，等待 iPhone 验证回执。"));
  ASSERT_EQ(shell->files.selectedRecipientID, device.identity.id());

  // The file's recipient is asked about once the copy is ready.
  TemporaryFolder folder;
  std::ofstream(folder / "note.txt") << "for the phone";
  shell->files.chooseOutgoing();
  windows.chosen.back()(folder / "note.txt");
  shell->files.prepareTask->join();
  queue.runPosted();
  EXPECT_TRUE(shell->files.preparing);
  EXPECT_FALSE(shell->files.outbox.offer());
  answer();
  EXPECT_FALSE(shell->files.preparing);
  ASSERT_TRUE(shell->files.outbox.offer());
  EXPECT_EQ(shell->files.outbox.recipient(), device.identity);

  // A revocation that the keychain refuses keeps the device, and says so.
  shell->revocation.performRevokePeer(device.identity);
  EXPECT_TRUE(windows.last->revokingPeerIDs.contains(device.identity.id()));
  answerOne();  // the reading of the refresh, which came first
  keychain.failure = KeychainStatus::locked;
  answerOne();
  EXPECT_FALSE(shell->revokingPeerIDs.contains(device.identity.id()));
  EXPECT_TRUE(shell->pairing.pairing.notice.starts_with(
      helperLocalized("未能解除此设备的配对，记录仍保留。")))
      << shell->pairing.pairing.notice;
  EXPECT_TRUE(shell->trust.pairedSnapshot.contains(device.identity));
  EXPECT_TRUE(shell->files.outbox.offer());
  keychain.failure.reset();
  answer();

  // Revoking every device: the records go once the keychain answers.
  shell->revocation.performRevoke();
  queue.runPosted();
  EXPECT_TRUE(shell->revoking);
  EXPECT_EQ(shell->trust.store.loadAll().size(), 1u);
  answer();
  EXPECT_FALSE(shell->revoking);
  EXPECT_TRUE(shell->trust.store.loadAll().empty());
  EXPECT_EQ(shell->pairing.pairing.notice,
            helperLocalized("已撤销全部配对。需要连接时请重新配对。"));
  shell->environment.keyringWork = HelperShellEnvironment::runAtOnce;
}

}  // namespace
}  // namespace zavo
