// A session's envelopes while the keyring, the typing, the owner and the streams take their time:
// each is answered in the order it came, judged only once the one before it is answered and its own
// check is in, and nothing waits on the main queue. However many wait, none is refused for it.
#include <filesystem>
#include <fstream>
#include <functional>

#include "core/pairing/invitation_recovery.h"
#include "core/requests/file_download.h"
#include "core/requests/file_upload.h"
#include "core/requests/text_injection.h"
#include "session_rig.h"

namespace zavo {
namespace {

using enum HelperMessageType;
using enum HelperServiceFailure;

struct Uploading : SessionRig, testing::Test {
  Uploading() {
    resume();
    holdKeyring = true;
  }

  SignedHelperMessage chunk(std::int64_t offset, std::uint8_t fill) {
    return device.sign(fileRequest, FileTransferRequest{.operation = FileTransferOperation::chunk,
                                                        .transferID = transferID,
                                                        .offset = offset,
                                                        .bytes = Bytes(4, fill)});
  }
  void begin() {
    deliver(device.sign(fileRequest, FileTransferRequest{.operation = FileTransferOperation::begin,
                                                         .transferID = transferID,
                                                         .name = "in.bin",
                                                         .size = 8}));
    runHeld(heldKeyring);
  }
  // What the staging folder holds of the upload so far.
  std::uintmax_t staged() const {
    std::uintmax_t bytes = 0;
    for (const auto& entry :
         std::filesystem::directory_iterator(folder / HelperFileInbox::stagingFolderName))
      bytes += entry.file_size();
    return bytes;
  }
  // The request and counter of every signed answer.
  std::vector<std::pair<Uuid, std::uint64_t>> answered() const {
    std::vector<std::pair<Uuid, std::uint64_t>> answers;
    for (const auto& envelope : sent)
      if (const auto* reply = std::get_if<SignedHelperMessage>(&envelope.value))
        answers.emplace_back(reply->requestID, reply->counter);
    return answers;
  }

  const Uuid transferID = sample::uuid(0x1d);
};

TEST_F(Uploading, AnswersInTheOrderOfArrivalEachOnceItsOwnCheckIsIn) {
  begin();
  const auto first = chunk(0, 1);
  const auto second = chunk(4, 2);
  deliver(first);
  deliver(second);
  ASSERT_EQ(heldKeyring.size(), 2u) << "each request asks the keyring as soon as it comes";
  runHeld(heldKeyring, 1);
  EXPECT_EQ(answered().size(), 1u) << "the second waits for the first";
  EXPECT_EQ(staged(), 0u) << "nothing is written before its check is in";

  runHeld(heldKeyring);
  const auto answers = answered();
  ASSERT_EQ(answers.size(), 3u);
  EXPECT_EQ(answers[1], std::pair(first.requestID, std::uint64_t(2)));
  EXPECT_EQ(answers[2], std::pair(second.requestID, std::uint64_t(3)));
  EXPECT_EQ(staged(), 8u);
}

TEST_F(Uploading, RefusesTheFirstRequestAfterARevocationAndWritesNothingOfIt) {
  begin();
  deliver(chunk(0, 1));
  runHeld(heldKeyring);
  // Another program unpairs the device while the next chunk is on its way.
  paired.clear();
  deliver(chunk(4, 2));
  EXPECT_EQ(staged(), 4u);
  runHeld(heldKeyring);
  EXPECT_EQ(lastFailure(), pairingRequired);
  EXPECT_TRUE(session->closed());
  EXPECT_FALSE(inbox.isBusy());
}

TEST_F(Uploading, DecidesARefusalInTheOrderOfItsChecksWhateverFinishesFirst) {
  struct Case {
    const char* name;
    bool paired;
    bool lookupFails;
    HelperServiceFailure failure;
  };
  for (const auto& [name, isPaired, lookupFails, failure] :
       {Case{"unpaired", false, false, pairingRequired},
        Case{"the keyring cannot tell", true, true, invalidRequest},
        Case{"paired", true, false, invalidRequest}}) {
    SessionRig rig;
    rig.resume();
    rig.holdKeyring = true;
    auto forged = rig.device.sign(healthRequest);
    forged.signature[0] ^= 1;
    rig.deliver(forged);
    EXPECT_EQ(rig.sent.size(), 1u) << name << ": the bad signature waits for the keyring";
    if (!isPaired) rig.paired.clear();
    rig.pairedLookupFails = lookupFails;
    rig.runHeld(rig.heldKeyring);
    EXPECT_EQ(rig.lastFailure(), failure) << name;
  }
}

TEST_F(Uploading, AnswersEveryRequestThatWaitsAndTellsTheConnectionOfEachAnswer) {
  const int answersBefore = answers;
  std::vector<Uuid> asked;
  for (int request = 0; request < 40; ++request) {
    const auto message = device.sign(healthRequest);
    asked.push_back(message.requestID);
    deliver(message);
  }
  EXPECT_FALSE(session->closed());
  // The checks come back from the last to the first.
  while (!heldKeyring.empty()) runHeld(heldKeyring, heldKeyring.size() - 1);
  std::vector<Uuid> repliedTo;
  for (const auto& [requestID, counter] : answered()) repliedTo.push_back(requestID);
  repliedTo.erase(repliedTo.begin(), repliedTo.end() - std::ssize(asked));
  EXPECT_EQ(repliedTo, asked);
  EXPECT_EQ(answers - answersBefore, 40);
}

// Nothing is signed once the session's challenge has run out, however long ago the request came.
TEST(SessionExpiry, RefusesWhatIsAnsweredAfterTheEndOfTheSession) {
  struct Case {
    const char* name;
    std::function<void(SessionRig&)> ask;
    std::function<void(SessionRig&)> answer;
  };
  const Uuid textID = sample::uuid(0x7e);
  for (const auto& [name, ask, answer] : {
           Case{"a check of the keyring",
                [](SessionRig& rig) {
                  rig.holdKeyring = true;
                  rig.deliver(rig.device.sign(healthRequest));
                },
                [](SessionRig& rig) { rig.runHeld(rig.heldKeyring); }},
           Case{"a text being typed",
                [&](SessionRig& rig) {
                  rig.holdTyping = true;
                  rig.deliver(rig.device.sign(
                      textInjection, json::encode(TextInjectionRequest(textID, "晚")), textID));
                },
                [](SessionRig& rig) { rig.runHeld(rig.heldTyping); }},
       }) {
    SessionRig rig;
    rig.resume();
    ask(rig);
    rig.queue.advance(HelperServiceSession::sessionChallengeLifetime);
    answer(rig);
    EXPECT_EQ(rig.lastFailure(), invalidRequest) << name;
    EXPECT_EQ(rig.sent.size(), 2u) << name << ": the challenge and the failure, nothing signed";
    EXPECT_TRUE(rig.session->closed()) << name;
  }
}

// A device that is not paired learns that whatever it sends after its hello; a paired one gets
// its challenge before what follows is judged.
TEST(SessionHello, IsAnsweredBeforeAnythingAfterItIsJudged) {
  struct Case {
    const char* name;
    std::function<HelperTransportEnvelope(Device&)> next;
  };
  const std::vector<Case> cases{
      {"a second hello",
       [](Device& device) {
         return HelperTransportEnvelope{SessionHello{{sample::uuid(2), device.identity}}};
       }},
      {"a pairing hello",
       [](Device& device) {
         return HelperTransportEnvelope{PairingHello{sample::uuid(2), device.identity}};
       }},
      {"a failure", [](Device&) { return HelperTransportEnvelope{invalidRequest}; }},
      {"a signed request",
       [](Device& device) {
         device.session = sample::challenge();
         return HelperTransportEnvelope{device.sign(healthRequest)};
       }},
  };
  for (const bool paired : {false, true})
    for (const auto& [name, next] : cases) {
      SessionRig rig;
      if (!paired) rig.paired.clear();
      rig.holdKeyring = true;
      rig.deliver(HelperTransportEnvelope{SessionHello{{sample::uuid(1), rig.device.identity}}});
      rig.deliver(next(rig.device));
      EXPECT_TRUE(rig.sent.empty()) << name;
      while (!rig.heldKeyring.empty()) rig.runHeld(rig.heldKeyring);
      ASSERT_EQ(rig.sent.size(), paired ? 2u : 1u) << name;
      if (paired) {
        EXPECT_TRUE(std::holds_alternative<PairingChallenge>(rig.sent[0].value)) << name;
      }
      EXPECT_EQ(rig.lastFailure(), paired ? invalidRequest : pairingRequired) << name;
    }
}

TEST(SessionPairing, ServesWhatCameWithTheConfirmationOnceTheDeviceIsStored) {
  SessionRig rig;
  rig.paired.clear();
  rig.pairingHello();
  rig.session->approve(true, rig.clock(), rig.queue.now());
  rig.holdSaves = true;
  const Uuid confirmID = sample::uuid(0xcf);
  rig.deliver(rig.device.sign(pairingConfirm, {}, confirmID));
  rig.deliver(rig.device.sign(healthRequest));
  EXPECT_EQ(rig.sent.size(), 1u) << "nothing before the device is stored";

  rig.paired.insert(rig.device.identity);
  rig.runHeld(rig.heldSaves);
  ASSERT_EQ(rig.sent.size(), 3u);
  const auto& ack = std::get<SignedHelperMessage>(rig.sent[1].value);
  EXPECT_EQ(std::pair(ack.messageType, ack.requestID),
            std::pair(HelperMessageType::ack, confirmID));
  EXPECT_EQ(rig.lastSigned().messageType, healthResponse);
}

TEST(SessionStreams, AnswersAStreamRequestBeforeWhatCameAfterIt) {
  SessionRig rig;
  rig.resume();
  rig.deliver(rig.device.sign(videoStreamRequest, streamRequest()));
  rig.deliver(rig.device.sign(healthRequest));
  rig.deliver(rig.device.sign(videoStreamRequest, streamRequest()));
  EXPECT_EQ(rig.sent.size(), 1u);
  ASSERT_EQ(rig.streams.calls.size(), 1u) << "the second request waits for the first's offer";

  rig.streams.succeed();
  rig.queue.runPosted();
  ASSERT_EQ(rig.sent.size(), 3u);
  EXPECT_EQ(std::get<SignedHelperMessage>(rig.sent[1].value).messageType, videoStreamOffer);
  EXPECT_EQ(rig.lastSigned().messageType, healthResponse);

  // The second gives the first stream back, and is made once its stop is done.
  EXPECT_EQ(std::tuple(rig.streams.cancels, rig.streams.stops), std::tuple(1, 1));
  rig.streams.finishStops();
  rig.queue.runPosted();
  ASSERT_EQ(rig.streams.calls.size(), 2u);
  rig.streams.succeed(1);
  rig.queue.runPosted();
  EXPECT_EQ(rig.lastSigned().messageType, videoStreamOffer);
  EXPECT_FALSE(rig.session->closed());
}

TEST(SessionRefusal, ClearsTheOfferOfADeviceThatProvedItsKeyButIsNoLongerPaired) {
  SessionRig rig;
  { std::ofstream((rig.folder / "out.bin").native()) << "hello"; }
  rig.outbox.select(HelperFileSnapshot(rig.folder / "out.bin"), sample::device(), sample::now);
  rig.resume();
  rig.paired.clear();
  rig.deliver(rig.device.sign(healthRequest));
  EXPECT_EQ(rig.lastFailure(), pairingRequired);
  EXPECT_FALSE(rig.outbox.offer());
}

// A download's chunk is read and its reply signed while its check is out; what happens meanwhile
// decides what is sent once the check is in.
TEST(Downloading, AnswersAChunkAsTheStateIsWhenItsCheckIsIn) {
  struct Case {
    const char* name;
    std::function<void(SessionRig&)> meanwhile;
    bool chunkSent;
  };
  const Bytes content = sample::counting(FileTransferLimits::chunkBytes + 10);
  for (const auto& [name, meanwhile, chunkSent] : {
           Case{"nothing", [](SessionRig&) {}, true},
           Case{"another file is offered",
                [](SessionRig& rig) {
                  rig.outbox.select(HelperFileSnapshot(rig.folder / "out.bin"), sample::device(),
                                    sample::now);
                },
                false},
           Case{"the offer is withdrawn", [](SessionRig& rig) { rig.outbox.clear("gone"); }, false},
       }) {
    SessionRig rig;
    {
      std::ofstream((rig.folder / "out.bin").native(), std::ios::binary)
          .write(reinterpret_cast<const char*>(content.data()), std::ssize(content));
    }
    rig.outbox.select(HelperFileSnapshot(rig.folder / "out.bin"), sample::device(), sample::now);
    const Uuid offerID = rig.outbox.offer()->id;
    rig.resume();
    rig.deliver(rig.device.sign(fileDownloadRequest,
                                FileDownloadRequest{FileDownloadOperation::begin, offerID}));
    rig.verifiedReply();
    rig.holdKeyring = true;

    rig.deliver(rig.device.sign(fileDownloadRequest,
                                FileDownloadRequest{FileDownloadOperation::chunk, offerID, 0}));
    meanwhile(rig);
    rig.runHeld(rig.heldKeyring);
    const auto answer = json::decode<FileDownloadResponse>(rig.verifiedReply().payload);
    EXPECT_EQ(answer.bytes.has_value(), chunkSent) << name;
    if (chunkSent)
      EXPECT_EQ(answer.bytes, Bytes(content.begin(), content.begin() + answer.bytes->size()))
          << name;
    else
      EXPECT_EQ(answer.failure, FileDownloadFailure::unavailable) << name;
    std::uint64_t counter = 0;
    for (const auto& envelope : rig.sent)
      if (const auto* reply = std::get_if<SignedHelperMessage>(&envelope.value)) {
        EXPECT_EQ(reply->counter, ++counter) << name << ": every message signed counts one up";
      }
  }
}

TEST(Downloading, SendsNoChunkToADeviceUnpairedWhileItsCheckIsOut) {
  SessionRig rig;
  { std::ofstream((rig.folder / "out.bin").native()) << "hello"; }
  rig.outbox.select(HelperFileSnapshot(rig.folder / "out.bin"), sample::device(), sample::now);
  const Uuid offerID = rig.outbox.offer()->id;
  rig.resume();
  rig.deliver(rig.device.sign(fileDownloadRequest,
                              FileDownloadRequest{FileDownloadOperation::begin, offerID}));
  rig.holdKeyring = true;
  rig.deliver(rig.device.sign(fileDownloadRequest,
                              FileDownloadRequest{FileDownloadOperation::chunk, offerID, 0}));
  rig.paired.clear();
  const std::size_t sent = rig.sent.size();
  rig.runHeld(rig.heldKeyring);
  ASSERT_EQ(rig.sent.size(), sent + 1);
  EXPECT_EQ(rig.lastFailure(), pairingRequired);
}

TEST(SessionHello, IsAnsweredOnceTheKeyringIs) {
  SessionRig rig;
  rig.holdKeyring = true;
  rig.deliver(HelperTransportEnvelope{SessionHello{{sample::uuid(1), rig.device.identity}}});
  EXPECT_TRUE(rig.sent.empty());
  rig.runHeld(rig.heldKeyring);
  ASSERT_EQ(rig.sent.size(), 1u);
  EXPECT_TRUE(std::holds_alternative<PairingChallenge>(rig.sent[0].value));
  EXPECT_TRUE(rig.session->hasAuthenticatedSession());
}

TEST(SessionTyping, AnswersOnceTheTextIsTypedAndHoldsTheSessionsLaterRequests) {
  SessionRig rig;
  rig.resume();
  rig.holdTyping = true;
  const Uuid textID = sample::uuid(0x71);
  rig.deliver(rig.device.sign(
      textInjection, json::encode(TextInjectionRequest(textID, std::string(60'000, 'a'))), textID));
  rig.deliver(rig.device.sign(healthRequest));
  EXPECT_EQ(rig.sent.size(), 1u) << "neither the text nor what came after it is answered yet";
  EXPECT_TRUE(rig.injector->typed.empty());

  rig.runHeld(rig.heldTyping);
  ASSERT_EQ(rig.sent.size(), 3u);
  EXPECT_EQ(std::get<SignedHelperMessage>(rig.sent[1].value).requestID, textID);
  EXPECT_EQ(std::get<SignedHelperMessage>(rig.sent[1].value).messageType, ack);
  EXPECT_EQ(rig.lastSigned().messageType, healthResponse);
  EXPECT_EQ(rig.injector->typed.size(), 1u);
}

// The keyring may wait for its unlock prompt, so a receipt is looked up off the main queue too,
// and what the device asks next waits behind it.
TEST(SessionReceipt, IsLookedUpOffTheMainQueueAndHoldsTheSessionsLaterRequests) {
  SessionRig rig;
  rig.resume();
  rig.savedWithReceipt.emplace_back(rig.device.identity, sample::binding());
  rig.holdKeyring = true;
  const auto query =
      rig.device.sign(pairingReceiptRequest, HelperInvitationRecovery::encode(sample::binding()));
  rig.deliver(query);
  rig.deliver(rig.device.sign(healthRequest));
  rig.runHeld(rig.heldKeyring);
  rig.runHeld(rig.heldKeyring);
  ASSERT_EQ(rig.heldKeyring.size(), 1u) << "the receipt waits for the keyring";
  EXPECT_EQ(rig.sent.size(), 1u);

  rig.runHeld(rig.heldKeyring);
  ASSERT_EQ(rig.sent.size(), 3u);
  EXPECT_EQ(std::get<SignedHelperMessage>(rig.sent[1].value).requestID, query.requestID);
  EXPECT_EQ(std::get<SignedHelperMessage>(rig.sent[1].value).messageType, pairingReceiptResponse);
  EXPECT_EQ(rig.lastSigned().messageType, healthResponse);
}

}  // namespace
}  // namespace zavo
