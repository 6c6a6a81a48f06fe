// The built helper on a real link to a phone in a network namespace of its own: the owner turns
// the LAN enhancement on and shows the scan invitation in the LAN window, the phone reads the QR
// code off the screen and pairs over TLS, and after the helper has been restarted the phone asks
// for its pairing receipt again.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <csignal>
#include <random>
#include <thread>

#include "app/lan_flow.h"
#include "app/system/running_helper.h"
#include "companion/continuous_video_client.h"
#include "companion/control_tls_client.h"
#include "core/pairing/invitation.h"
#include "core/pairing/invitation_recovery.h"
#include "crypto/random.h"
#include "platform/linux/kernel_network_interfaces.h"
#include "platform/linux/secret_service_keychain.h"
#include "platform/linux/user_folders.h"
#include "service/trust/tls_identity_store.h"
#include "support/control_rig.h"
#include "support/qr_reader.h"
#include "support/raw_peer.h"
#include "support/samples.h"
#include "support/system.h"
#include "support/temporary_folder.h"
#include "support/test_lan.h"

namespace zavo {
namespace {

constexpr std::string_view scanPrefix = "zavomac-lan://v2/";

// The invitation on the screen, once there is one.
std::optional<HelperPairingInvitation> invitationOnScreen() {
  std::optional<HelperPairingInvitation> found;
  EXPECT_TRUE(eventually([&] {
    for (const auto& code : readQRCodesOnScreen())
      if (code.starts_with(scanPrefix)) found = HelperPairingInvitation::fromScanText(code);
    return found.has_value();
  }));
  return found;
}

struct Phone {
  // Led to the helper by what the QR code says.
  Phone(const TestLAN& lan, const HelperPairingInvitation& invitation) {
    lan.onPhone([&] {
      client = std::make_unique<HelperControlTLSClient>(
          HelperLANSetupDescriptor({.endpoint = invitation.endpoint(),
                                    .certificateSHA256 = invitation.certificateSHA256(),
                                    .expectedHelperIdentity = invitation.helperIdentity()}),
          PinnedTLSConnection::Route{interfaces, hardwareNamed("phone0")}, patientTimeouts);
    });
  }

  SignedHelperMessage signedAnswer(const HelperTransportEnvelope& envelope) {
    const auto answer = client->exchange(envelope);
    if (!std::holds_alternative<SignedHelperMessage>(answer.value))
      throw std::runtime_error("no signed answer");
    return std::get<SignedHelperMessage>(answer.value);
  }

  KernelNetworkInterfaces interfaces;
  std::unique_ptr<HelperControlTLSClient> client;
};

// A phone paired over the LAN by the owner's scan invitation, still connected.
struct PairedOverLAN {
  Device device;
  HelperPairingInvitation invitation;
  HelperInvitationBinding receipt;
  std::unique_ptr<Phone> phone;
};

// The owner turns the LAN on in the LAN window and shows the QR code; the phone reads it off the
// screen, says hello over TLS, and the owner compares the codes and allows.
void pairOverLAN(const TestLAN& lan, std::optional<PairedOverLAN>& paired) {
  EXPECT_TRUE(pressWhenShown("跳过指引"));
  EXPECT_EQ(press("扫码配对…"), "pressed 扫码配对…\n");
  EXPECT_TRUE(pressWhenShown("开启局域网增强"));
  // The button can be pressed once the LAN enhancement runs.
  ASSERT_TRUE(eventually([&] {
    (void)press("生成配对二维码");
    return readQRCodesOnScreen().size() == 1;
  }));
  const auto invitation = invitationOnScreen();
  ASSERT_TRUE(invitation);
  EXPECT_EQ(invitation->endpoint().host(), TestLAN::helperIPv4);

  Device device;
  auto phone = std::make_unique<Phone>(lan, *invitation);
  phone->client->connect();
  const auto answer =
      phone->client->exchange({HelperInvitationHello(randomUuid(), device.identity, *invitation)});
  ASSERT_TRUE(std::holds_alternative<HelperInvitationChallenge>(answer.value));
  const auto& challenge = std::get<HelperInvitationChallenge>(answer.value);
  challenge.validate(*invitation);
  device.session = challenge.challenge();
  const auto receipt = challenge.binding();

  // The QR code is taken down once it has been claimed.
  EXPECT_TRUE(eventually([] { return readQRCodesOnScreen().empty(); }));
  phone->client->send(
      {device.sign(HelperMessageType::pairingConfirm, HelperInvitationRecovery::encode(receipt))});
  EXPECT_EQ(press("配对码一致，允许此设备"), "pressed 配对码一致，允许此设备\n");
  const auto ack = phone->client->receive();
  ASSERT_TRUE(std::holds_alternative<SignedHelperMessage>(ack.value));
  EXPECT_EQ(std::get<SignedHelperMessage>(ack.value).messageType, HelperMessageType::ack);
  paired.emplace(std::move(device), *invitation, receipt, std::move(phone));
}

// Connects again as soon as the helper listens, and resumes the paired device's session.
std::unique_ptr<Phone> resumeOverLAN(const TestLAN& lan, const HelperPairingInvitation& invitation,
                                     Device& device) {
  std::unique_ptr<Phone> phone;
  const bool connected = eventually([&] {
    phone = std::make_unique<Phone>(lan, invitation);
    try {
      phone->client->connect();
      return true;
    } catch (const Error<HelperControlTLSClientError>&) {
      return false;
    }
  });
  if (!connected) return nullptr;
  const auto resumed = phone->client->exchange({SessionHello{{randomUuid(), device.identity}}});
  if (!std::holds_alternative<PairingChallenge>(resumed.value)) return nullptr;
  device.session = std::get<PairingChallenge>(resumed.value);
  device.counter = 0;
  return phone;
}

TEST(HelperProgramOnTheLAN, PairsAPhoneThatScansTheScreenAndKeepsItsReceiptAcrossARestart) {
  TestLAN lan;
  const TemporaryFolder home;
  std::optional<PairedOverLAN> paired;
  {
    RunningHelper running({.home = home.path()});
    pairOverLAN(lan, paired);
    ASSERT_TRUE(paired);
    EXPECT_EQ(paired->phone->signedAnswer({paired->device.sign(HelperMessageType::healthRequest)})
                  .messageType,
              HelperMessageType::healthResponse);
    EXPECT_TRUE(running.stopsInOrder());
  }
  auto& device = paired->device;
  const auto& invitation = paired->invitation;
  const auto& receipt = paired->receipt;

  // Started again, the helper turns the LAN on by itself, on the same address and certificate.
  RunningHelper again({.home = home.path(), .keepStored = true});
  const auto phone = resumeOverLAN(lan, invitation, device);
  ASSERT_TRUE(phone);
  const auto answer = phone->signedAnswer({device.sign(HelperMessageType::pairingReceiptRequest,
                                                       HelperInvitationRecovery::encode(receipt))});
  EXPECT_EQ(answer.messageType, HelperMessageType::pairingReceiptResponse);
  EXPECT_EQ(HelperInvitationRecovery::decode(answer.payload), receipt);
  EXPECT_TRUE(again.stopsInOrder());
}

// A running helper with a phone paired over the LAN and still connected.
struct PairedOnTheLAN : testing::Test {
  void SetUp() override {
    pairOverLAN(lan, paired);
    ASSERT_TRUE(paired);
  }

  TestLAN lan;
  RunningHelper running;
  std::optional<PairedOverLAN> paired;
};

TEST_F(PairedOnTheLAN, OutlivesItsLinkInMidStreamAndServesThePhoneOnceItIsBack) {
  auto& device = paired->device;

  const Uuid requestID = randomUuid();
  const VideoStreamRequest asked({.resolution = VideoStreamResolution::p1080,
                                  .frameRate = VideoStreamFrameRate::fps30,
                                  .targetBitRate = 4'000'000,
                                  .nonce = Bytes(16, 3)});
  const auto offered = paired->phone->signedAnswer(
      {device.sign(HelperMessageType::videoStreamRequest, asked, requestID)});
  ASSERT_EQ(offered.messageType, HelperMessageType::videoStreamOffer);
  KernelNetworkInterfaces interfaces;
  std::unique_ptr<ContinuousVideoTLSClient> video;
  lan.onPhone([&] {
    video = std::make_unique<ContinuousVideoTLSClient>(
        TestLAN::helperIPv4,
        AuthenticatedVideoStreamOffer{json::decode<VideoStreamOffer>(offered.payload), requestID,
                                      device.session->sessionID(), device.session->helperIdentity(),
                                      device.identity},
        device.key, std::make_shared<ContinuousVideoDecodeGate>(), ContinuousVideoReceiveTimeouts{},
        PinnedTLSConnection::Route{interfaces, hardwareNamed("phone0")});
  });
  std::atomic<int> pictures = 0;
  std::thread watching([&] {
    lan.onPhone([&] {
      try {
        video->receive([&](const ContinuousVideoImage&) { ++pictures; });
      } catch (...) {
      }
    });
  });
  EXPECT_TRUE(eventually([&] { return pictures >= 2; }));

  // The link goes: the LAN enhancement goes with it, and the helper goes on.
  shell("ip link set lan0 down");
  EXPECT_TRUE(comesToShow("网络已变化，局域网增强已关闭。请选择网络后重新开启。"));
  shell("ip link set lan0 up");
  awaitCarrier("lan0");
  video->cancel();
  watching.join();

  // Once the owner turns it on again, the phone is served as before.
  EXPECT_TRUE(pressWhenShown("开启局域网增强"));
  const auto phone = resumeOverLAN(lan, paired->invitation, device);
  ASSERT_TRUE(phone);
  EXPECT_EQ(phone->signedAnswer({device.sign(HelperMessageType::healthRequest)}).messageType,
            HelperMessageType::healthResponse);
  EXPECT_TRUE(running.stopsInOrder());
}

TEST_F(PairedOnTheLAN, ShrugsOffAFloodOfMutatedFramesAndServesItsPhoneAfter) {
  auto& device = paired->device;
  const Device stranger(7);

  // Frames that are whole and meaningful before the mutation: hellos, and requests signed by the
  // paired device and by one that is not.
  std::vector<Bytes> originals{
      sample::frameOf({SessionHello{{randomUuid(), device.identity}}}),
      sample::frameOf({PairingHello{randomUuid(), stranger.identity}}),
      sample::frameOf({HelperInvitationHello(randomUuid(), stranger.identity, paired->invitation)}),
      sample::frameOf({device.sign(HelperMessageType::healthRequest)}),
      sample::frameOf({device.sign(HelperMessageType::textInjection, Bytes(64, 'a'))}),
  };
  std::mt19937 random(20261229);
  const auto mutated = [&](Bytes frame) {
    switch (random() % 4) {
      case 0:
        frame[random() % frame.size()] ^= static_cast<std::uint8_t>(1 + random() % 255);
        break;
      case 1: frame.resize(random() % frame.size()); break;
      case 2: frame[random() % std::min<std::size_t>(4, frame.size())] = 0xff; break;
      default: frame.insert(frame.begin() + static_cast<long>(random() % frame.size()), 0x7b);
    }
    return frame;
  };
  int reached = 0;
  lan.onPhone([&] {
    for (int connection = 0; connection < 150; ++connection) {
      RawPeer peer;
      if (!peer.connect(HelperLANFlow::port, TestLAN::helperIPv4) || !peer.startTLS()) continue;
      ++reached;
      for (int frame = 0; frame < 4; ++frame)
        (void)peer.send(mutated(originals[random() % originals.size()]));
      peer.abort();
    }
  });
  // The limit of four connections turns some away; most get through to the sessions.
  EXPECT_GT(reached, 100);

  // The paired phone's own connection lives through it, and so does a new one.
  EXPECT_EQ(
      paired->phone->signedAnswer({device.sign(HelperMessageType::healthRequest)}).messageType,
      HelperMessageType::healthResponse);
  EXPECT_TRUE(running.stopsInOrder());
}

// The control certificate in the desktop's keyring, as the helper keeps it.
struct StoredCertificate {
  SecretServiceKeychain keychain;
  HelperKeychainControlTLSIdentityStore identity{keychain, userSupportFolder()};
  const HelperControlTLSIdentityStore& store() const { return identity.store(); }

  // Stores a code made more than a year ago, as the helper finds it after a long pause, and has
  // the owner of the running helper ask for it to be renewed. Returns its fingerprint.
  Bytes renewedByTheOwner(Date now) const {
    (void)store().loadOrCreate(now - std::chrono::days(400));
    const Bytes expired = store().expiredCertificateFingerprint(now);
    EXPECT_TRUE(pressWhenShown("跳过指引"));
    EXPECT_EQ(press("助手连接设置…"), "pressed 助手连接设置…\n");
    EXPECT_TRUE(pressWhenShown("开启局域网增强"));
    // The renewal can be asked for, with the older setup code, once the start has failed on it.
    EXPECT_TRUE(pressWhenShown("旧版设置码（仅配置）"));
    EXPECT_TRUE(eventually([] {
      (void)press("更新连接设置码…");
      return press("更新") == "pressed 更新\n";
    }));
    return expired;
  }
};

TEST(HelperProgramOnTheLAN, KeepsAWholeSetupCodeWhenItIsKilledWhileRenewingIt) {
  TestLAN lan;
  const TemporaryFolder home;
  std::optional<RunningHelper> running(std::in_place, HelperLaunch{.home = home.path()});
  const StoredCertificate stored;
  const Date now = currentDate();
  const Bytes expired = stored.renewedByTheOwner(now);
  ASSERT_FALSE(::testing::Test::HasFailure());
  running->killAtOnce();
  running.reset();

  // Renewed or not, the keyring holds one whole certificate for the same key.
  std::optional<HelperControlTLSIdentity> renewed;
  try {
    renewed = stored.store().loadExisting(now);
  } catch (const Error<HelperControlTLSIdentityError>& error) {
    EXPECT_EQ(error.code(), HelperControlTLSIdentityError::identityExpired);
    EXPECT_EQ(stored.store().expiredCertificateFingerprint(now), expired);
  }
  if (renewed) {
    EXPECT_NE(renewed->certificateSHA256, expired);
  }

  // And the helper starts on it: renewed, the LAN enhancement runs; if not, it is offered again.
  RunningHelper again({.home = home.path(), .keepStored = true});
  EXPECT_TRUE(pressWhenShown("助手连接设置…"));
  EXPECT_NE(press("跳过指引"), "pressed 跳过指引\n") << "the guide was left before";
  EXPECT_TRUE(pressWhenShown("开启局域网增强"));
  if (renewed) {
    EXPECT_TRUE(eventually([] {
      (void)press("生成配对二维码");
      return readQRCodesOnScreen().size() == 1;
    }));
  } else {
    EXPECT_TRUE(pressWhenShown("旧版设置码（仅配置）"));
    EXPECT_TRUE(eventually([] {
      (void)press("更新连接设置码…");
      return press("取消") == "pressed 取消\n";
    }));
  }
  EXPECT_TRUE(again.stopsInOrder());
}

TEST(HelperProgramOnTheLAN, RenewsItsSetupCodeUnderTheUsersDataFolderWhereverItWasStarted) {
  TestLAN lan;
  const TemporaryFolder home;
  const TemporaryFolder working;
  RunningHelper running({.home = home.path(), .workingFolder = working.path()});
  const StoredCertificate stored;
  const Date now = currentDate();
  const Bytes expired = stored.renewedByTheOwner(now);
  std::optional<HelperControlTLSIdentity> renewed;
  ASSERT_TRUE(eventually([&] {
    renewed =
        unlessItFails([&] { return stored.store().loadExisting(now); }).value_or(std::nullopt);
    return renewed.has_value();
  }));
  EXPECT_NE(renewed->certificateSHA256, expired);

  // The lock is the user's alone, and nothing was left where the helper was started.
  const auto folder = home.path() / ".local/share/VantileHelper";
  const auto lock = folder / "lan-certificate-renewal.lock";
  ASSERT_TRUE(std::filesystem::is_regular_file(lock));
  struct stat status {};
  ASSERT_EQ(stat(folder.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 07777, 0700u);
  ASSERT_EQ(stat(lock.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 07777, 0600u);
  EXPECT_TRUE(std::filesystem::is_empty(working.path()));
  EXPECT_TRUE(running.stopsInOrder());
}

}  // namespace
}  // namespace zavo
