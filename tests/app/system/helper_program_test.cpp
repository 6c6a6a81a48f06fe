// The built helper on the private desktop, used as its owner and a phone would use it: the owner
// opens pairing and approves with the real buttons of the home window, pressed through the
// accessibility bus; the phone pairs by code over loopback, asks for the helper's health, types
// into another window and watches the screen as a stream. Closing the window leaves the helper
// running. The program has no switch that serves a test.
#include <gtest/gtest.h>

#include "app/build_information.h"
#include "app/system/running_helper.h"
#include "base/child_process.h"
#include "companion/continuous_video_client.h"
#include "core/requests/health_report.h"
#include "core/requests/text_injection.h"
#include "core/stream/device_proof.h"
#include "crypto/random.h"
#include "platform/linux/single_instance.h"
#include "platform/linux/x_connection.h"
#include "support/system.h"
#include "support/text_receivers.h"

namespace zavo {
namespace {

TEST(HelperProgram, PairsAPhoneThatTheOwnerApprovesAndServesItsRequests) {
  RunningHelper running;
  RawPeer phone;
  ASSERT_TRUE(eventually([&] { return phone.connect(plainPort); }));

  // A helper without devices opens with its setup guide, which the owner leaves.
  Device device;
  pairByCode(phone, device);
  ASSERT_FALSE(::testing::Test::HasFatalFailure());

  ASSERT_TRUE(phone.send(sample::frameOf({device.sign(HelperMessageType::healthRequest)})));
  const auto health = signedReply(phone);
  ASSERT_TRUE(health);
  ASSERT_EQ(health->messageType, HelperMessageType::healthResponse);
  const auto report = json::decode<HelperHealthReport>(health->payload);
  EXPECT_EQ(report.helperIdentity, device.session->helperIdentity());
  // The build sets the version and the build number.
  EXPECT_FALSE(HelperBuildInformation::buildNumber.empty());
  EXPECT_EQ(report.serviceVersion, std::string(HelperBuildInformation::shortVersion) + " (" +
                                       std::string(HelperBuildInformation::buildNumber) + ")");

  // Typing into whichever window has the focus, in any script.
  {
    TextReceiver editor(TextReceiver::Kind::editor);
    const Uuid typed = randomUuid();
    ASSERT_TRUE(phone.send(sample::frameOf({device.sign(
        HelperMessageType::textInjection, TextInjectionRequest(typed, "Hello, 你好"), typed)})));
    const auto typedReply = signedReply(phone);
    ASSERT_TRUE(typedReply);
    EXPECT_EQ(typedReply->messageType, HelperMessageType::ack);
    EXPECT_TRUE(editor.receives("Hello, 你好")) << editor.text();
  }

  // The screen, as a stream to the pinned device.
  const Uuid requestID = randomUuid();
  const VideoStreamRequest asked({.resolution = VideoStreamResolution::p1080,
                                  .frameRate = VideoStreamFrameRate::fps30,
                                  .targetBitRate = 4'000'000,
                                  .nonce = Bytes(16, 9)});
  ASSERT_TRUE(phone.send(
      sample::frameOf({device.sign(HelperMessageType::videoStreamRequest, asked, requestID)})));
  const auto offered = signedReply(phone);
  ASSERT_TRUE(offered);
  ASSERT_EQ(offered->messageType, HelperMessageType::videoStreamOffer);
  ContinuousVideoTLSClient client(
      "127.0.0.1",
      {json::decode<VideoStreamOffer>(offered->payload), requestID, device.session->sessionID(),
       device.session->helperIdentity(), device.identity},
      device.key, std::make_shared<ContinuousVideoDecodeGate>());
  int pictures = 0;
  EXPECT_THROW(client.receive([&](const ContinuousVideoImage&) {
    if (++pictures == 2) throw Cancelled();
  }),
               Cancelled);
  EXPECT_EQ(pictures, 2);

  const auto exit = running.terminate();
  ASSERT_TRUE(exit);
  EXPECT_TRUE(exit->succeeded()) << exit->status.value_or(-1) << " " << exit->signal.value_or(0);
  // The port goes with the process.
  RawPeer late;
  EXPECT_FALSE(late.connect(plainPort));
}

// Where the main window's left edge is on the screen, by its title.
int mainWindowLeft() {
  const std::string said = shell(
      "xdotool search --name '^Vantile助手$' getwindowgeometry --shell | sed -n 's/^X=//p' | "
      "head -1");
  return std::stoi(said);
}

TEST(HelperProgram, MakesRoomBesideItForThePermissionSettingsOnAWideScreen) {
  RunningHelper running;
  EXPECT_TRUE(pressWhenShown("跳过指引"));
  ASSERT_TRUE(eventually([] { return mainWindowLeft() > 100; })) << "it opens in the middle";
  EXPECT_TRUE(pressOnPage("设置", "辅助功能设置"));
  // The left edge of its frame goes to 24, a border's width from the window itself.
  EXPECT_TRUE(eventually([] {
    const int left = mainWindowLeft();
    return left >= 24 && left < 40;
  }));
}

// The ids of the helper's windows that are on screen, one a line.
std::string shownWindows() {
  return shell("/usr/bin/xdotool search --onlyvisible --name 'Vantile助手' || true");
}

void askTheWindowManagerToClose(xcb_window_t window) {
  const auto connection = XConnection::open();
  ASSERT_TRUE(connection);
  constexpr std::string_view name = "_NET_CLOSE_WINDOW";
  const auto atom = xReply(
      *connection, xcb_intern_atom_reply,
      xcb_intern_atom(connection->get(), 0, static_cast<std::uint16_t>(name.size()), name.data()));
  ASSERT_TRUE(atom);
  xcb_client_message_event_t message{};
  message.response_type = XCB_CLIENT_MESSAGE;
  message.format = 32;
  message.window = window;
  message.type = atom->atom;
  message.data.data32[0] = XCB_CURRENT_TIME;
  // From a pager or task bar, which stands for the user.
  message.data.data32[1] = 2;
  xcb_send_event(connection->get(), 0, connection->root(),
                 XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                 reinterpret_cast<const char*>(&message));
  connection->sync();
}

TEST(HelperProgram, ClosingItsWindowOnlyHidesItAndTheMenuOrASecondStartBringsItBack) {
  RunningHelper running;
  PairedPhone paired;
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  const std::string shown = shownWindows();
  ASSERT_EQ(std::ranges::count(shown, '\n'), 1) << shown;

  // As a task bar closes a window for the user: the window manager, asked to, asks the window. An
  // Alt+F4 from xdotool goes the same way, but on a busy desktop the window manager has been seen
  // to ignore about one press in thirty, the helper being asked nothing, where a second press
  // closed the window.
  const auto close = [&] {
    askTheWindowManagerToClose(static_cast<xcb_window_t>(std::stoul(shown)));
    if (eventually([] { return shownWindows().empty(); })) return true;
    std::cerr << "Still shown after the window manager was asked to close it. The helper said:\n"
              << running.log();
    return false;
  };
  ASSERT_TRUE(close());
  EXPECT_TRUE(answersHealth(paired.phone, paired.device));
  ASSERT_EQ(press("显示主界面"), "pressed 显示主界面\n");
  EXPECT_TRUE(eventually([&] { return shownWindows() == shown; }));

  // Started again, as from the desktop's menu, it shows the running one's window and leaves.
  ASSERT_TRUE(close());
  auto again = ChildProcess::start(
      {.program = helperProgram, .environment = {{"HOME", running.home().string()}}});
  const auto left = again.waitUntil(currentUptime() + 10s);
  ASSERT_TRUE(left);
  EXPECT_TRUE(left->succeeded());
  EXPECT_TRUE(eventually([&] { return shownWindows() == shown; }));
  EXPECT_TRUE(answersHealth(paired.phone, paired.device));
}

TEST(HelperProgram, TheCopyThatTheRelaunchStartsTakesOverOnceTheOldOneHasQuit) {
  RunningHelper leaving;
  RawPeer phone;
  ASSERT_TRUE(eventually([&] { return phone.connect(plainPort); }));
  // Started as the relaunch after an update starts it, while the old copy is still there.
  RunningHelper successor({.home = leaving.home(),
                           .keepStored = true,
                           .arguments = {std::string(SingleInstance::takeOverArgument)},
                           .logName = "successor.log"});
  ASSERT_TRUE(eventually([&] {
    return successor.log().find("Waiting for the copy that is leaving") != std::string::npos;
  })) << successor.log();
  EXPECT_EQ(leaving.log().find("Another start asked for the window"), std::string::npos);
  EXPECT_TRUE(leaving.stopsInOrder());

  // The new copy is the helper now: it serves, and a later start finds it.
  RawPeer again;
  EXPECT_TRUE(eventually([&] { return again.connect(plainPort); }));
  auto later = ChildProcess::start(
      {.program = helperProgram, .environment = {{"HOME", leaving.home().string()}}});
  const auto left = later.waitUntil(currentUptime() + 10s);
  ASSERT_TRUE(left);
  EXPECT_TRUE(left->succeeded());
  EXPECT_TRUE(isAlive(successor.pid()));
  EXPECT_TRUE(eventually([&] {
    return successor.log().find("Another start asked for the window") != std::string::npos;
  }));
}

TEST(HelperProgram, SaysInOneLineThatItHasNoDisplayAndFails) {
  const std::string said = shell("DISPLAY=:97 '" + helperProgram + "' 2>&1; echo status $?");
  EXPECT_EQ(std::ranges::count(said, '\n'), 2) << said;
  EXPECT_TRUE(said.starts_with("ZavoMacHelper: no X display")) << said;
  EXPECT_TRUE(said.ends_with("status 1\n")) << said;
}

}  // namespace
}  // namespace zavo
