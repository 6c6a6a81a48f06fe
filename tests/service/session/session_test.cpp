#include "core/pairing/invitation_recovery.h"
#include "core/requests/file_download.h"
#include "core/requests/file_upload.h"
#include "core/requests/text_injection.h"
#include "crypto/digest.h"
#include "crypto/random.h"
#include "service/files/file_snapshot.h"
#include "session_rig.h"

namespace zavo {
namespace {

using enum HelperMessageType;
using enum HelperServiceFailure;

HelperTransportEnvelope sessionHello(const HelperIdentity& device = sample::device()) {
  return {SessionHello{{sample::uuid(1), device}}};
}

Bytes textPayload(const Uuid& requestID, std::string text) {
  return json::encode(TextInjectionRequest(requestID, std::move(text)));
}

struct Refusal {
  const char* name;
  std::function<void(SessionRig&)> steps;
  HelperServiceFailure failure;
};

TEST(Session, RefusesWithOneFailureAndThenSaysNothingMore) {
  const std::vector<Refusal> refusals{
      {"a signed message before any hello",
       [](SessionRig& rig) {
         rig.device.session = sample::challenge();
         rig.deliver(rig.device.sign(healthRequest));
       },
       pairingRequired},
      {"a pairing hello while pairing is closed",
       [](SessionRig& rig) {
         rig.deliver({PairingHello{sample::uuid(1), sample::device()}}, false);
       },
       pairingClosed},
      {"a session hello of a device that is not paired",
       [](SessionRig& rig) { rig.deliver(sessionHello(sample::device(2))); }, pairingRequired},
      {"a session hello when the keyring cannot be read",
       [](SessionRig& rig) {
         rig.pairedLookupFails = true;
         rig.deliver(sessionHello());
       },
       invalidRequest},
      {"a second hello",
       [](SessionRig& rig) {
         rig.resume();
         rig.deliver(sessionHello());
       },
       invalidRequest},
      {"a display-code confirmation",
       [](SessionRig& rig) {
         rig.resume();
         rig.deliver({PairingConfirmation(rig.device.session->sessionID(), sample::device(),
                                          rig.device.session->displayCode())});
       },
       invalidRequest},
      {"a failure envelope from the device",
       [](SessionRig& rig) { rig.deliver({HelperServiceFailure::videoBusy}); }, invalidRequest},
      {"a bad signature",
       [](SessionRig& rig) {
         rig.resume();
         auto message = rig.device.sign(healthRequest);
         message.signature[0] ^= 1;
         rig.deliver(message);
       },
       invalidRequest},
      {"a replayed message",
       [](SessionRig& rig) {
         rig.resume();
         const auto message = rig.device.sign(healthRequest);
         rig.deliver(message);
         rig.deliver(message);
       },
       invalidRequest},
      {"a payload that does not decode",
       [](SessionRig& rig) {
         rig.resume();
         rig.deliver(rig.device.sign(fileRequest, toBytes("{}")));
       },
       invalidRequest},
      {"a type that the helper does not serve",
       [](SessionRig& rig) {
         rig.resume();
         rig.deliver(rig.device.sign(videoResponse, toBytes("{}")));
       },
       invalidRequest},
      {"a text request that names another request",
       [](SessionRig& rig) {
         rig.resume();
         rig.deliver(rig.device.sign(textInjection, textPayload(sample::uuid(7), "a")));
       },
       invalidRequest},
      {"a receipt request that matches nothing",
       [](SessionRig& rig) {
         rig.resume();
         rig.deliver(rig.device.sign(pairingReceiptRequest,
                                     HelperInvitationRecovery::encode(sample::binding())));
       },
       invalidRequest},
      {"a request after the device was unpaired",
       [](SessionRig& rig) {
         rig.resume();
         rig.paired.clear();
         rig.deliver(rig.device.sign(healthRequest));
       },
       pairingRequired},
      {"a stream request where there are no streams",
       [](SessionRig& rig) {
         rig.withStreams = false;
         rig.resume();
         rig.deliver(rig.device.sign(videoStreamRequest, streamRequest()));
       },
       invalidRequest},
      {"a stream that cannot start",
       [](SessionRig& rig) {
         rig.resume();
         rig.deliver(rig.device.sign(videoStreamRequest, streamRequest()));
         rig.streams.calls.at(0).completion(std::make_exception_ptr(
             Error<HelperVideoStreamCoordinatorError>(HelperVideoStreamCoordinatorError::busy)));
         rig.queue.runPosted();
       },
       invalidRequest},
  };
  for (const Refusal& refusal : refusals) {
    SessionRig rig;
    refusal.steps(rig);
    EXPECT_EQ(rig.lastFailure(), refusal.failure) << refusal.name;
    EXPECT_EQ(rig.closes, 1) << refusal.name;
    EXPECT_TRUE(rig.session->closed()) << refusal.name;

    const std::size_t sent = rig.sent.size();
    rig.deliver(sessionHello());
    rig.session->fail(pairingDenied);
    rig.session->disconnect();
    rig.session->disconnect();
    EXPECT_EQ(rig.sent.size(), sent) << refusal.name;
    EXPECT_EQ(rig.closes, 1) << refusal.name;
  }
}

TEST(Session, ServesAResumedSessionWithSignedReplies) {
  SessionRig rig;
  rig.resume();
  EXPECT_TRUE(rig.session->hasAuthenticatedSession());
  EXPECT_EQ(rig.device.session->expiresAt(), sample::now + 1'800s);
  EXPECT_TRUE(rig.prompts.empty());

  const Uuid textID = sample::uuid(0x71);
  rig.deliver(rig.device.sign(textInjection, textPayload(textID, "你好, É\t🙂\n"), textID));
  const auto ack = rig.verifiedReply();
  EXPECT_EQ(ack.messageType, HelperMessageType::ack);
  EXPECT_EQ(ack.requestID, textID);
  EXPECT_EQ(ack.counter, 1u);
  EXPECT_EQ(rig.injector->typed, std::vector<std::string>{"你好, É\t🙂\n"});

  rig.deliver(rig.device.sign(healthRequest));
  const auto health = rig.verifiedReply();
  const auto report = json::decode<HelperHealthReport>(health.payload);
  EXPECT_EQ(health.messageType, healthResponse);
  EXPECT_EQ(report.helperIdentity, sample::helper());
  EXPECT_EQ(report.serviceVersion, "1.2 (45)");
  EXPECT_EQ(jsonText(report.capabilities), R"(["fileTransfer","textInjection"])");
  EXPECT_EQ(report.videoVersion, 2);
  EXPECT_EQ(report.videoStreamVersion, 1);
  EXPECT_EQ(report.fileDownloadVersion, 1);
  EXPECT_FALSE(report.videoDiagnosticsVersion);
  ASSERT_EQ(rig.verifiedHealth.size(), 1u);
  EXPECT_EQ(rig.verifiedHealth[0].first, sample::device());

  for (const auto& [permission, failure, expected] :
       {std::tuple{HelperAccessibilityPermission::denied, std::optional<MacTextInjectionError>(),
                   permissionDenied},
        std::tuple{HelperAccessibilityPermission::granted,
                   std::optional(MacTextInjectionError::injectionFailed), injectionFailed}}) {
    rig.injector->granted = permission;
    rig.injector->failure = failure;
    const Uuid id = randomUuid();
    rig.deliver(rig.device.sign(textInjection, textPayload(id, "x"), id));
    const auto refused = rig.verifiedReply();
    EXPECT_EQ(refused.messageType, HelperMessageType::error);
    EXPECT_EQ(json::decode<HelperServiceFailure>(refused.payload), expected);
  }
  EXPECT_FALSE(rig.session->closed());
  EXPECT_EQ(rig.injector->typed.size(), 1u);

  rig.deliver(rig.device.sign(videoRequest, HelperVideoRequest{}));
  rig.deliver(rig.device.sign(displayRequest, HelperDisplayRequest{}));
  EXPECT_EQ(rig.verifiedReply().messageType, displayResponse);
  EXPECT_EQ(std::tuple(rig.videoCalls, rig.displayCalls), std::tuple(1, 1));
}

TEST(Session, MovesFilesBothWaysAndLetsGoOfThemWhenItEnds) {
  SessionRig rig;
  {
    std::FILE* file = std::fopen((rig.folder / "out.txt").c_str(), "w");
    std::fputs("hello", file);
    std::fclose(file);
  }
  rig.outbox.select(HelperFileSnapshot(rig.folder / "out.txt"), sample::device(), sample::now);
  const Uuid offerID = rig.outbox.offer()->id;
  rig.resume();

  rig.deliver(rig.device.sign(fileDownloadRequest,
                              FileDownloadRequest{FileDownloadOperation::begin, offerID}));
  EXPECT_EQ(json::decode<FileDownloadResponse>(rig.verifiedReply().payload).offset, 0);
  EXPECT_EQ(rig.outbox.downloadingSession(), rig.device.session->sessionID());

  const Uuid id = sample::uuid(0x1d);
  rig.deliver(
      rig.device.sign(fileRequest, FileTransferRequest{.operation = FileTransferOperation::begin,
                                                       .transferID = id,
                                                       .name = "in.txt",
                                                       .size = 2}));
  EXPECT_EQ(json::decode<FileTransferResponse>(rig.verifiedReply().payload).failure, std::nullopt);
  EXPECT_TRUE(rig.inbox.isBusy());
  rig.session->expireFileTransfer(sample::now + 29s);
  EXPECT_TRUE(rig.inbox.isBusy());
  rig.session->expireFileTransfer(sample::now + 30s);
  EXPECT_FALSE(rig.inbox.isBusy());

  rig.deliver(
      rig.device.sign(fileRequest, FileTransferRequest{.operation = FileTransferOperation::begin,
                                                       .transferID = id,
                                                       .name = "in.txt",
                                                       .size = 2}));
  rig.session->disconnect();
  EXPECT_FALSE(rig.inbox.isBusy());
  EXPECT_FALSE(rig.outbox.downloadingSession());
  EXPECT_EQ(rig.outbox.offer()->id, offerID) << "the offer waits for the next session";
  EXPECT_EQ(rig.stopVideoCalls, 1);
}

// Anybody can name a paired device. Only its key may act for it.
TEST(Session, APeerWhoOnlyNamesAPairedDeviceChangesNothing) {
  SessionRig rig;
  const Bytes content = sample::counting(10);
  {
    std::FILE* file = std::fopen((rig.folder / "offer.txt").c_str(), "w");
    std::fwrite(content.data(), 1, content.size(), file);
    std::fclose(file);
  }
  rig.outbox.select(HelperFileSnapshot(rig.folder / "offer.txt"), sample::device(), sample::now);
  const auto offer = *rig.outbox.offer();
  const std::string status = rig.outbox.status();

  Device impostor(9);
  impostor.identity = sample::device();
  rig.device = impostor;
  rig.resume();
  const Uuid id = randomUuid();
  for (auto message : {
           rig.device.sign(textInjection, textPayload(id, "rm -rf ~\n"), id),
           rig.device.sign(healthRequest),
           rig.device.sign(fileDownloadRequest,
                           FileDownloadRequest{FileDownloadOperation::begin, offer.id}),
           rig.device.sign(fileRequest,
                           FileTransferRequest{.operation = FileTransferOperation::begin,
                           .transferID = id,
                           .name = "a.txt",
                           .size = 1}),
       }) {
    message.senderPublicKey = sample::device().publicKey();
    rig.deliver(message);
  }
  EXPECT_EQ(rig.lastFailure(), invalidRequest);
  rig.session->disconnect();

  EXPECT_TRUE(rig.injector->typed.empty());
  EXPECT_TRUE(rig.verifiedHealth.empty());
  EXPECT_FALSE(rig.inbox.isBusy());
  EXPECT_EQ(rig.outbox.offer(), offer);
  EXPECT_FALSE(rig.outbox.downloadingSession());
  EXPECT_EQ(rig.outbox.status(), status);
  EXPECT_TRUE(rig.saved.empty());

  // Nor by ending itself as a device that is no longer paired.
  SessionRig second;
  second.outbox.select(HelperFileSnapshot(rig.folder / "offer.txt"), sample::device(), sample::now);
  second.device = impostor;
  second.resume();
  second.paired.clear();
  second.deliver(second.device.sign(healthRequest));
  EXPECT_EQ(second.lastFailure(), pairingRequired);
  EXPECT_TRUE(second.outbox.offer());
}

struct Pairing : testing::TestWithParam<bool> {};

TEST_P(Pairing, NeedsBothTheConfirmationAndTheApprovalInEitherOrder) {
  const bool approveFirst = GetParam();
  SessionRig rig;
  rig.paired.clear();
  rig.pairingHello();
  ASSERT_EQ(rig.prompts.size(), 1u);
  EXPECT_EQ(rig.prompts[0], *rig.device.session);
  EXPECT_EQ(rig.device.session->expiresAt(), sample::now + 180s);

  // Nothing else is served before the pairing is complete.
  SessionRig early;
  early.paired.clear();
  early.pairingHello();
  early.deliver(early.device.sign(healthRequest));
  EXPECT_EQ(early.lastFailure(), pairingRequired);
  EXPECT_TRUE(early.verifiedHealth.empty());

  const Uuid confirmID = sample::uuid(0xcf);
  const auto confirmation = rig.device.sign(pairingConfirm, {}, confirmID);
  if (approveFirst) {
    rig.session->approve(true, sample::now, rig.queue.now());
    EXPECT_TRUE(rig.saved.empty());
    rig.deliver(confirmation);
  } else {
    rig.deliver(confirmation);
    EXPECT_TRUE(rig.saved.empty());
    EXPECT_EQ(rig.sent.size(), 1u);
    rig.session->approve(true, sample::now, rig.queue.now());
  }
  EXPECT_EQ(rig.saved, std::vector{sample::device()});
  const auto ack = rig.verifiedReply();
  EXPECT_EQ(ack.messageType, HelperMessageType::ack);
  EXPECT_EQ(ack.requestID, confirmID);
  EXPECT_TRUE(ack.payload.empty());
  EXPECT_TRUE(rig.session->hasAuthenticatedSession());

  // On with the same verifier: the counter goes on, and a replay is still refused.
  rig.paired.insert(sample::device());
  rig.deliver(rig.device.sign(healthRequest));
  EXPECT_EQ(rig.verifiedReply().messageType, healthResponse);
  rig.deliver(confirmation);
  EXPECT_EQ(rig.lastFailure(), invalidRequest);
}

INSTANTIATE_TEST_SUITE_P(ApprovalFirst, Pairing, testing::Bool());

TEST(Session, EndsAPairingThatIsDeniedOrCannotBeStored) {
  SessionRig denied;
  denied.pairingHello();
  denied.session->approve(true, sample::now + 180s, denied.queue.now());
  EXPECT_FALSE(denied.session->closed()) << "too late to approve";
  denied.session->approve(false, sample::now, denied.queue.now());
  EXPECT_EQ(denied.lastFailure(), pairingDenied);

  for (const auto& [failure, expected] :
       std::vector<std::pair<std::function<void()>, HelperServiceFailure>>{
           {[] { throwError(pairingRequired); }, pairingRequired},
           {[] { throw std::runtime_error("keyring locked"); }, storageUnavailable}}) {
    SessionRig rig;
    rig.saveFailure = failure;
    rig.pairingHello();
    rig.deliver(rig.device.sign(pairingConfirm));
    rig.session->approve(true, sample::now, rig.queue.now());
    EXPECT_EQ(rig.lastFailure(), expected);
    EXPECT_FALSE(rig.session->hasAuthenticatedSession());
  }
}

struct InvitationRig : SessionRig {
  InvitationRig() {
    coordinator.emplace(sample::invitation().stableDescriptor());
    invitation = coordinator->issue(queue.now(), sample::now, Bytes(32, 7));
  }
  HelperTransportEnvelope hello() const {
    return {HelperInvitationHello(sample::uuid(2), device.identity, *invitation)};
  }
  void claim() {
    deliver(hello());
    const auto& answer = std::get<HelperInvitationChallenge>(sent.at(0).value);
    device.session = answer.challenge();
    binding = answer.binding();
  }
  std::optional<HelperInvitationBinding> binding;
};

TEST(Session, PairsByInvitationAndAcknowledgesWithTheBinding) {
  InvitationRig rig;
  rig.paired.clear();
  rig.claim();
  EXPECT_TRUE(rig.session->hasPendingInvitation());
  EXPECT_EQ(rig.session->peerID(), sample::device().id());
  ASSERT_EQ(rig.prompts.size(), 1u);
  rig.deliver(rig.hello());
  EXPECT_EQ(rig.sent.at(1), rig.sent.at(0)) << "the same hello gets the same challenge";

  const Uuid confirmID = sample::uuid(0xcf);
  rig.deliver(
      rig.device.sign(pairingConfirm, HelperInvitationRecovery::encode(*rig.binding), confirmID));
  EXPECT_TRUE(rig.savedWithReceipt.empty());
  rig.session->approve(true, sample::now, rig.queue.now());
  ASSERT_EQ(rig.savedWithReceipt.size(), 1u);
  EXPECT_EQ(rig.savedWithReceipt[0].second, *rig.binding);
  EXPECT_EQ(rig.coordinator->phase(), HelperPairingInvitationPhase::committed);
  const auto ack = rig.verifiedReply();
  EXPECT_EQ(ack.requestID, confirmID);
  EXPECT_EQ(HelperInvitationRecovery::decode(ack.payload), *rig.binding);
  EXPECT_FALSE(rig.session->hasPendingInvitation());

  // A device that missed that acknowledgement asks for its receipt again.
  rig.paired.insert(sample::device());
  rig.deliver(
      rig.device.sign(pairingReceiptRequest, HelperInvitationRecovery::encode(*rig.binding)));
  EXPECT_EQ(rig.verifiedReply().messageType, pairingReceiptResponse);
  rig.session->disconnect();
  EXPECT_TRUE(rig.invitationCancels.empty());
}

TEST(Session, CancelsAnInvitationThatEndsWithoutPairing) {
  InvitationRig wrongBinding;
  wrongBinding.claim();
  auto other = *wrongBinding.binding;
  auto fields = other.fields();
  fields.commitID = sample::uuid(5);
  wrongBinding.deliver(wrongBinding.device.sign(
      pairingConfirm, HelperInvitationRecovery::encode(HelperInvitationBinding(fields))));
  EXPECT_EQ(wrongBinding.lastFailure(), invalidRequest);
  EXPECT_EQ(wrongBinding.invitationCancels, std::vector{wrongBinding.connectionID});

  InvitationRig lapsed;
  lapsed.claim();
  lapsed.deliver(
      lapsed.device.sign(pairingConfirm, HelperInvitationRecovery::encode(*lapsed.binding)));
  lapsed.queue.advance(121s);
  lapsed.session->approve(true, sample::now, lapsed.queue.now());
  EXPECT_EQ(lapsed.lastFailure(), storageUnavailable);
  EXPECT_TRUE(lapsed.savedWithReceipt.empty());
  EXPECT_EQ(lapsed.invitationCancels.size(), 1u);

  InvitationRig cancelled;
  cancelled.claim();
  cancelled.session->cancelInvitation();
  EXPECT_EQ(cancelled.closes, 1);
  EXPECT_EQ(cancelled.invitationCancels.size(), 1u);
  cancelled.session->disconnect();
  EXPECT_EQ(cancelled.invitationCancels.size(), 1u);
}

TEST(Session, IsEndedByRevokingItsDevice) {
  SessionRig rig;
  rig.resume();
  EXPECT_FALSE(rig.session->revokePairing(sample::device(2).id()));
  EXPECT_TRUE(rig.session->revokePairing(sample::device().id()));
  EXPECT_EQ(rig.lastFailure(), pairingRequired);
  EXPECT_FALSE(rig.session->revokePairing(sample::device().id()));
}

struct StreamingRig : SessionRig {
  StreamingRig() { resume(); }
  void ask() { deliver(device.sign(videoStreamRequest, streamRequest(), requestID)); }
  void made() {
    streams.succeed(streams.calls.size() - 1);
    queue.runPosted();
  }
  // Asks while the stop of the session's last stream is underway: the next stream is made once
  // that stop is done, and the session goes on.
  void asksDuringTheStopAndGetsTheNextStreamAfterIt() {
    const std::size_t calls = streams.calls.size();
    ask();
    EXPECT_EQ(streams.calls.size(), calls) << "not before the stop is done";
    EXPECT_FALSE(session->closed());
    streams.finishStops();
    queue.runPosted();
    ASSERT_EQ(streams.calls.size(), calls + 1);
    made();
    EXPECT_EQ(verifiedReply().messageType, videoStreamOffer);
  }
  const Uuid requestID = sample::uuid(0x5e);
};

struct Streaming : StreamingRig, testing::Test {};

TEST_F(Streaming, HandsTheFactoryItsSetupAndHoldsASecondRequestUntilTheFirstIsAnswered) {
  ask();
  ASSERT_EQ(streams.calls.size(), 1u);
  EXPECT_EQ(streams.calls[0].setup.requestID, requestID);
  EXPECT_EQ(streams.calls[0].setup.control, *device.session);
  ask();
  EXPECT_EQ(streams.calls.size(), 1u);
  EXPECT_FALSE(session->closed());
}

TEST_F(Streaming, KeepsTheStreamWhileHealthRequestsComeAndEndsOnlyTheStreamAfterThat) {
  ask();
  streams.succeed();
  queue.runPosted();
  const auto offer = verifiedReply();
  EXPECT_EQ(offer.messageType, videoStreamOffer);
  EXPECT_EQ(offer.requestID, requestID);
  EXPECT_TRUE(session->holdsStream());

  queue.advance(80s);
  deliver(device.sign(healthRequest));
  queue.advance(80s);
  EXPECT_EQ(streams.cancels, 0);
  queue.advance(10s);
  EXPECT_EQ(std::tuple(streams.cancels, streams.stops), std::tuple(1, 1));
  EXPECT_FALSE(session->closed());
  EXPECT_FALSE(session->holdsStream());
}

TEST_F(Streaming, WaitsForTheStopOfItsLastStreamBeforeMakingTheNext) {
  ask();
  made();
  // Still held: asking again stops it.
  asksDuringTheStopAndGetsTheNextStreamAfterIt();
  EXPECT_EQ(std::tuple(streams.cancels, streams.stops), std::tuple(1, 1));
  // Ended by the watchdog, its stop may not be done yet either.
  queue.advance(HelperServiceSession::streamWatchdog);
  EXPECT_EQ(std::tuple(streams.cancels, streams.stops), std::tuple(2, 2));
  asksDuringTheStopAndGetsTheNextStreamAfterIt();
}

TEST_F(Streaming, GivesAStreamWhoseRunEndedBackAndNoLongerWatchesIt) {
  ask();
  made();
  streams.endRuns();
  queue.runPosted();
  EXPECT_EQ(std::tuple(streams.cancels, streams.stops), std::tuple(1, 1));
  EXPECT_FALSE(session->holdsStream());
  asksDuringTheStopAndGetsTheNextStreamAfterIt();

  // The end of a stream that was already replaced leaves the new one alone.
  asksDuringTheStopAndGetsTheNextStreamAfterIt();
  ASSERT_EQ(streams.watchers.size(), 2u);
  streams.watchers.front()();
  queue.runPosted();
  EXPECT_EQ(streams.stops, 2);
  EXPECT_TRUE(session->holdsStream());
  streams.endRuns();
  queue.runPosted();
  EXPECT_EQ(streams.stops, 3);
  streams.finishStops();
  queue.runPosted();

  // Health requests go on, and nothing is left for them to keep alive.
  deliver(device.sign(healthRequest));
  EXPECT_EQ(verifiedReply().messageType, healthResponse);
  queue.advance(HelperServiceSession::streamWatchdog);
  EXPECT_EQ(std::tuple(streams.cancels, streams.stops), std::tuple(3, 3));
  EXPECT_FALSE(session->closed());
}

TEST_F(Streaming, MakesNoStreamAfterTheStopOfASessionThatHasEnded) {
  ask();
  streams.succeed();
  queue.runPosted();
  ask();
  session->disconnect();
  streams.finishStops();
  queue.runPosted();
  EXPECT_EQ(streams.calls.size(), 1u);
}

TEST_F(Streaming, EndsAStreamThatArrivesForASessionThatIsGone) {
  ask();
  session->disconnect();
  streams.succeed();
  queue.runPosted();
  EXPECT_EQ(std::tuple(streams.cancels, streams.stops), std::tuple(1, 1));

  StreamingRig other;
  other.ask();
  other.session.reset();
  other.streams.succeed();
  other.queue.runPosted();
  EXPECT_EQ(std::tuple(other.streams.cancels, other.streams.stops), std::tuple(1, 1));

  StreamingRig held;
  held.ask();
  held.streams.succeed();
  held.queue.runPosted();
  held.session->fail(pairingRequired);
  EXPECT_EQ(std::tuple(held.streams.cancels, held.streams.stops), std::tuple(1, 1));
  EXPECT_EQ(held.stopVideoCalls, 1);
}

}  // namespace
}  // namespace zavo
