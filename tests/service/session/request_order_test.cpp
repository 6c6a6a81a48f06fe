// A session's signed requests while the keyring and the typing take their time: each is answered in
// the order it came and only once its own check is in, and nothing waits on the main queue.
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

TEST_F(Uploading, EndsASessionThatHasTooManyRequestsOutstanding) {
  for (std::size_t request = 0; request < HelperServiceSession::maximumOutstandingRequests;
       ++request)
    deliver(device.sign(healthRequest));
  EXPECT_FALSE(session->closed());
  deliver(device.sign(healthRequest));
  EXPECT_EQ(lastFailure(), invalidRequest);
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
           // The stream's offer takes the counter that the chunk's reply was made with.
           Case{"a stream offer is signed", [](SessionRig& rig) { rig.streams.succeed(); }, true},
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
    rig.deliver(rig.device.sign(videoStreamRequest, streamRequest()));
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
