// Who may use the built helper, as its owner decides in the real windows: a denied phone, one
// device revoked from its card while another carries on, and every pairing revoked at once.
#include <gtest/gtest.h>

#include <thread>

#include "app/system/running_helper.h"
#include "app/system/watched_stream.h"
#include "crypto/random.h"
#include "support/screen_painter.h"
#include "support/system.h"

namespace zavo {
namespace {

std::string accountOf(const Device& device) {
  return "paired-device-" + device.identity.id().text();
}

// Parts of the two alerts' informative texts.
constexpr const char* peerAlertText = "将只停止此设备的已授权会话";
constexpr const char* allAlertText = "正在进行的文件传输和增强视频会停止";

// Keeps the screen changing, so that a stream has pictures to send.
class MovingScreen {
 public:
  MovingScreen()
      : painter_([](std::stop_token stop) {
          ScreenPainter painter;
          for (std::uint32_t seed = 1; !stop.stop_requested(); ++seed) {
            painter.fill(seed * 0x010307 & 0xffffff);
            painter.sync();
            std::this_thread::sleep_for(40ms);
          }
        }) {}

 private:
  std::jthread painter_;
};

TEST(HelperPairing, ADeniedPhoneIsToldSoAndNothingIsStored) {
  RunningHelper running;
  Device device;
  RawPeer phone;
  ASSERT_TRUE(eventually([&] { return phone.connect(plainPort); }));
  requestPairing(phone, device);
  ASSERT_FALSE(::testing::Test::HasFatalFailure());

  ASSERT_TRUE(pressWhenShown("拒绝"));
  const auto answer = phone.receive();
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->value, HelperTransportEnvelope::Value(HelperServiceFailure::pairingDenied));
  EXPECT_EQ(phone.awaitEnd(), RawPeer::Ending::orderly);
  EXPECT_TRUE(comesToShow("已拒绝此设备。需要重试时，请重新开启配对。"));
  EXPECT_TRUE(storedPairings().empty());

  // The keyring is a witness that can tell: approved, the same device is stored.
  RawPeer again;
  ASSERT_TRUE(again.connect(plainPort));
  pairByCode(again, device, false);
  EXPECT_EQ(storedPairings(), std::vector{accountOf(device)});
}

TEST(HelperRevocation, OneDeviceRevokedFromItsCardLosesItsStreamWhileTheOtherCarriesOn) {
  RunningHelper running;
  PairedPhone revokedPhone(1), keptPhone(2, false);
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  Device& revoked = revokedPhone.device;
  Device& kept = keptPhone.device;
  MovingScreen moving;

  WatchedStream stream(revokedPhone.phone, revoked);
  ASSERT_TRUE(stream.started());
  ASSERT_TRUE(eventually([&] { return stream.pictures() >= 2; }));

  // Cancelling the alert changes nothing.
  ASSERT_TRUE(pressWhenShown(revokeButtonOf(revoked)));
  ASSERT_TRUE(pressWhenShown("取消"));
  ASSERT_TRUE(goesAway(peerAlertText));
  const std::size_t before = stream.pictures();
  EXPECT_TRUE(eventually([&] { return stream.pictures() > before + 2; }));

  // The cancelled alert lets the next one come only once it has fully gone, a moment after its
  // text.
  ASSERT_TRUE(eventually([&] {
    (void)press(revokeButtonOf(revoked));
    return windowTexts().find(peerAlertText) != std::string::npos;
  }));
  ASSERT_TRUE(pressWhenShown("解除此设备"));
  ASSERT_TRUE(stream.ends());
  EXPECT_EQ(continuousVideoFailureCategory(stream.ending()),
            ContinuousVideoFailureCategory::connection);
  const auto refusal = revokedPhone.phone.receive();
  ASSERT_TRUE(refusal);
  EXPECT_EQ(refusal->value, HelperTransportEnvelope::Value(HelperServiceFailure::pairingRequired));
  EXPECT_TRUE(comesToShow("已解除与 Zavo · " + shortID(revoked) + " 的配对；其他设备不受影响。"));
  EXPECT_EQ(storedPairings(), std::vector{accountOf(kept)});

  // The other device's session was left alone, and the screen is free for it now.
  EXPECT_TRUE(answersHealth(keptPhone.phone, kept));
  WatchedStream keptStream(keptPhone.phone, kept);
  ASSERT_TRUE(keptStream.started());
  EXPECT_TRUE(eventually([&] { return keptStream.pictures() >= 3; }));
}

TEST(HelperRevocation, RevokingEveryPairingThroughTheAlertEndsEveryConnection) {
  RunningHelper running;
  PairedPhone firstPhone(1), secondPhone(2, false);
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  ASSERT_EQ(storedPairings().size(), 2u);

  ASSERT_TRUE(pressOnPage("设置", "撤销全部配对…"));
  ASSERT_TRUE(pressWhenShown("取消"));
  ASSERT_TRUE(goesAway(allAlertText));
  EXPECT_TRUE(answersHealth(firstPhone.phone, firstPhone.device));
  EXPECT_EQ(storedPairings().size(), 2u);

  ASSERT_TRUE(pressWhenShown("撤销全部配对…"));
  ASSERT_TRUE(pressWhenShown("撤销全部配对"));
  EXPECT_EQ(firstPhone.phone.awaitEnd(), RawPeer::Ending::orderly);
  EXPECT_EQ(secondPhone.phone.awaitEnd(), RawPeer::Ending::orderly);
  EXPECT_TRUE(comesToShow("已撤销全部配对。需要连接时请重新配对。"));
  EXPECT_TRUE(storedPairings().empty());

  // A device that comes back is no longer known.
  RawPeer back;
  ASSERT_TRUE(back.connect(plainPort));
  ASSERT_TRUE(
      back.send(sample::frameOf({SessionHello{{randomUuid(), firstPhone.device.identity}}})));
  const auto refusal = back.receive();
  ASSERT_TRUE(refusal);
  EXPECT_EQ(refusal->value, HelperTransportEnvelope::Value(HelperServiceFailure::pairingRequired));
}

}  // namespace
}  // namespace zavo
