// A phone that sends as its user acts: each request at once, without waiting for the answer to the
// one before, several in one write, and its side of the connection ended after the last. The built
// helper answers every one, in order, and the session stays; over loopback and over TLS on a LAN.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "app/lan_flow.h"
#include "core/requests/file_transfer.h"
#include "core/requests/file_upload.h"
#include "core/requests/text_injection.h"
#include "core/stream/video_stream_request.h"
#include "core/wire/wire_formats.h"
#include "crypto/digest.h"
#include "crypto/random.h"
#include "running_helper.h"
#include "support/samples.h"
#include "support/system.h"
#include "support/temporary_folder.h"
#include "support/test_lan.h"
#include "support/text_receivers.h"

namespace zavo {
namespace {

namespace fs = std::filesystem;
using enum HelperMessageType;

enum class Route { loopback, lan };

void PrintTo(Route route, std::ostream* out) { *out << rawValue(route); }

// A fresh home whose settings already name `folder` as the receive folder.
void storeReceiveFolder(const fs::path& home, const fs::path& folder) {
  const fs::path settings = home / ".config/com.brenquist.ZavoMacHelper";
  fs::create_directories(settings);
  std::ofstream(settings / "defaults.json")
      << R"({"file-receive-folder-bookmark-v1":{"data":")"
      << HelperWireFormats::base64(asBytes(folder.string())) << R"("}})";
}

class PipelinedPhone : public testing::TestWithParam<Route> {
 protected:
  void SetUp() override {
    storeReceiveFolder(home.path(), inbox.path());
    // The link is there before the helper starts, as a LAN is.
    if (GetParam() == Route::lan) lan.emplace();
    running.emplace(HelperLaunch{.home = home.path()});
    paired.emplace(1);
    ASSERT_FALSE(HasFatalFailure());
    if (GetParam() == Route::loopback) {
      phone = &paired->phone;
      return;
    }
    // The owner turns the LAN on; the paired phone then opens a session over TLS.
    ASSERT_EQ(press("助手连接设置…"), "pressed 助手连接设置…\n");
    ASSERT_TRUE(pressWhenShown("开启局域网增强"));
    ASSERT_TRUE(eventually([&] {
      RawPeer peer;
      lan->onPhone([&] {
        if (peer.connect(HelperLANFlow::port, TestLAN::helperIPv4) && peer.startTLS())
          lanPhone = std::move(peer);
      });
      return lanPhone.has_value();
    }));
    Device& device = paired->device;
    ASSERT_TRUE(lanPhone->send(sample::frameOf({SessionHello{{randomUuid(), device.identity}}})));
    const auto challenge = lanPhone->receive();
    ASSERT_TRUE(challenge && std::holds_alternative<PairingChallenge>(challenge->value));
    device.session = std::get<PairingChallenge>(challenge->value);
    device.counter = 0;
    phone = &*lanPhone;
  }

  void TearDown() override {
    if (running) {
      EXPECT_TRUE(running->stopsInOrder());
    }
  }

  Device& device() { return paired->device; }

  // Each in one write; over TLS, with at most eight frames in a record, as the listener allows.
  void sendAtOnce(const std::vector<SignedHelperMessage>& messages) {
    const std::size_t perWrite = GetParam() == Route::lan ? 8 : messages.size();
    for (std::size_t first = 0; first < messages.size(); first += perWrite) {
      Bytes frames;
      for (std::size_t index = first; index < std::min(messages.size(), first + perWrite); ++index)
        append(frames, sample::frameOf({messages[index]}));
      ASSERT_TRUE(phone->send(frames));
    }
  }

  // The signed replies to these, each of its type, in their order.
  void expectAnswers(const std::vector<SignedHelperMessage>& requests,
                     const std::vector<HelperMessageType>& types) {
    for (std::size_t index = 0; index < requests.size(); ++index) {
      const auto reply = signedReply(*phone);
      ASSERT_TRUE(reply) << "no answer to request " << index << " of " << requests.size();
      EXPECT_EQ(reply->requestID, requests[index].requestID) << index;
      EXPECT_EQ(reply->messageType, types[index]) << index;
    }
  }

  std::vector<SignedHelperMessage> uploadSteps(const std::string& name, const Bytes& content) {
    const Uuid transfer = randomUuid();
    std::vector<SignedHelperMessage> steps{
        device().sign(fileRequest, FileTransferRequest{.operation = FileTransferOperation::begin,
                                                       .transferID = transfer,
                                                       .name = name,
                                                       .size = std::ssize(content)})};
    for (std::int64_t offset = 0; offset < std::ssize(content);
         offset += FileTransferLimits::chunkBytes) {
      const auto end = std::min(std::ssize(content), offset + FileTransferLimits::chunkBytes);
      steps.push_back(device().sign(
          fileRequest,
          FileTransferRequest{.operation = FileTransferOperation::chunk,
                              .transferID = transfer,
                              .offset = offset,
                              .bytes = Bytes(content.begin() + offset, content.begin() + end)}));
    }
    steps.push_back(
        device().sign(fileRequest, FileTransferRequest{.operation = FileTransferOperation::commit,
                                                       .transferID = transfer,
                                                       .sha256 = sha256(content)}));
    return steps;
  }

  SignedHelperMessage text(const std::string& text) {
    const Uuid id = randomUuid();
    return device().sign(textInjection, TextInjectionRequest(id, text), id);
  }

  TemporaryFolder home;
  TemporaryFolder inbox;
  std::optional<TestLAN> lan;
  std::optional<RunningHelper> running;
  std::optional<PairedPhone> paired;
  std::optional<RawPeer> lanPhone;
  RawPeer* phone = nullptr;
};

INSTANTIATE_TEST_SUITE_P(Either, PipelinedPhone, testing::Values(Route::loopback, Route::lan));

TEST_P(PipelinedPhone, AnswersThreeHundredRequestsSentAtOnceInTheirOrder) {
  std::vector<SignedHelperMessage> requests;
  for (int request = 0; request < 300; ++request) requests.push_back(device().sign(healthRequest));
  sendAtOnce(requests);
  expectAnswers(requests, std::vector(requests.size(), healthResponse));
  EXPECT_TRUE(answersHealth(*phone, device())) << "the session stays";
}

TEST_P(PipelinedPhone, StoresAnUploadSentAsAllItsStepsAtOnce) {
  const Bytes content = randomBytes(2 * 1'048'576 + 1'000);
  const auto steps = uploadSteps("整段.bin", content);
  ASSERT_EQ(steps.size(), 19u);
  sendAtOnce(steps);
  expectAnswers(steps, std::vector(steps.size(), fileResponse));
  EXPECT_TRUE(readFile(inbox.path() / "整段.bin") == asText(content));
}

TEST_P(PipelinedPhone, AnswersAStreamRequestBeforeWhatWasSentWithItAndTheSecondAfterTheFirst) {
  VideoStreamRequest stream({.resolution = VideoStreamResolution::p1080,
                             .frameRate = VideoStreamFrameRate::fps30,
                             .targetBitRate = 2'000'000,
                             .nonce = Bytes(16, 3)});
  const std::vector requests{
      device().sign(videoStreamRequest, stream), device().sign(healthRequest),
      device().sign(videoStreamRequest, stream), device().sign(healthRequest)};
  sendAtOnce(requests);
  expectAnswers(requests, {videoStreamOffer, healthResponse, videoStreamOffer, healthResponse});
}

TEST_P(PipelinedPhone, ServesAllThatCameBeforeThePhoneEndedItsSide) {
  TextReceiver terminal(TextReceiver::Kind::terminal);
  const Bytes content = randomBytes(300'000);
  std::vector requests{device().sign(healthRequest), text("再见")};
  std::ranges::copy(uploadSteps("最后.bin", content), std::back_inserter(requests));
  sendAtOnce(requests);
  phone->endOutput();

  std::vector types(requests.size(), fileResponse);
  types[0] = healthResponse;
  types[1] = ack;
  expectAnswers(requests, types);
  EXPECT_EQ(phone->awaitEnd(), RawPeer::Ending::orderly);
  EXPECT_TRUE(terminal.receives("再见"));
  EXPECT_TRUE(readFile(inbox.path() / "最后.bin") == asText(content));
}

TEST_P(PipelinedPhone, TypesEveryTextOfAPhoneThatSendsOneEveryFiftyMilliseconds) {
  TextReceiver terminal(TextReceiver::Kind::terminal);
  const std::u8string characters = u8"一二三四五六七八九十你好世界晚安";
  std::vector<SignedHelperMessage> texts;
  std::string expected;
  for (int index = 0; index < 600; ++index) {
    const std::string character(reinterpret_cast<const char*>(characters.data()) + 3 * (index % 15),
                                3);
    expected += character;
    texts.push_back(text(character));
  }
  std::jthread sending([&] {
    for (const auto& message : texts) {
      ASSERT_TRUE(phone->send(sample::frameOf({message})));
      std::this_thread::sleep_for(50ms);
    }
  });
  expectAnswers(texts, std::vector(texts.size(), ack));
  EXPECT_TRUE(terminal.receives(expected));
  EXPECT_TRUE(answersHealth(*phone, device())) << "the session stays";
}

// Before its session a phone has nothing to send at once but its hello and what follows it: that is
// judged only once the hello has been answered.
TEST(PipelinedHello, IsAnsweredBeforeWhatFollowsItIsJudged) {
  RunningHelper running;
  PairedPhone paired;
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  Device stranger(7);
  const auto hello = [](const Device& device) {
    return HelperTransportEnvelope{SessionHello{{randomUuid(), device.identity}}};
  };
  struct Case {
    const char* name;
    Device* device;
    std::function<HelperTransportEnvelope()> next;
    HelperServiceFailure failure;
  };
  Device& own = paired.device;
  for (const auto& [name, device, next, failure] : {
           Case{"a stranger's two hellos", &stranger, [&] { return hello(stranger); },
                HelperServiceFailure::pairingRequired},
           Case{"a stranger's hello and pairing hello", &stranger,
                [&] {
                  return HelperTransportEnvelope{PairingHello{randomUuid(), stranger.identity}};
                },
                HelperServiceFailure::pairingRequired},
           Case{"a stranger's hello and a failure", &stranger,
                [] { return HelperTransportEnvelope{HelperServiceFailure::invalidRequest}; },
                HelperServiceFailure::pairingRequired},
           Case{"a paired device's two hellos", &own, [&] { return hello(own); },
                HelperServiceFailure::invalidRequest},
           Case{"a paired device's hello and a request signed ahead", &own,
                [&] {
                  own.session = sample::challenge();
                  return HelperTransportEnvelope{own.sign(healthRequest)};
                },
                HelperServiceFailure::invalidRequest},
       }) {
    RawPeer peer;
    ASSERT_TRUE(peer.connect(plainPort));
    ASSERT_TRUE(peer.send(sample::frameOf(hello(*device)) + sample::frameOf(next())));
    auto answer = peer.receive();
    if (device == &own) {
      ASSERT_TRUE(answer) << name;
      EXPECT_TRUE(std::holds_alternative<PairingChallenge>(answer->value)) << name;
      answer = peer.receive();
    }
    ASSERT_TRUE(answer) << name;
    EXPECT_EQ(answer->value, HelperTransportEnvelope{failure}.value) << name;
    EXPECT_EQ(peer.awaitEnd(), RawPeer::Ending::orderly) << name;
  }
  EXPECT_TRUE(running.stopsInOrder());
}

TEST(PipelinedPairing, ServesTheRequestSentWithTheConfirmationOnceTheDeviceIsStored) {
  RunningHelper running;
  RawPeer phone;
  ASSERT_TRUE(eventually([&] { return phone.connect(plainPort); }));
  Device device;
  requestPairing(phone, device);
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  ASSERT_TRUE(pressWhenShown("配对码一致，允许此设备"));
  ASSERT_TRUE(comesToShow("已允许，正在等待 Zavo 完成配对验证。"));
  const auto confirmation = device.sign(pairingConfirm);
  const auto health = device.sign(healthRequest);
  ASSERT_TRUE(phone.send(sample::frameOf({confirmation}) + sample::frameOf({health})));
  for (const auto& [request, type] :
       {std::pair(&confirmation, ack), std::pair(&health, healthResponse)}) {
    const auto reply = signedReply(phone);
    ASSERT_TRUE(reply);
    EXPECT_EQ(std::pair(reply->requestID, reply->messageType), std::pair(request->requestID, type));
  }
  EXPECT_TRUE(running.stopsInOrder());
}

}  // namespace
}  // namespace zavo
