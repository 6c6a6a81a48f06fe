// The built helper's screen, displays and canvas as a paired phone uses them, with the X server's
// own tool as the witness of what changed on the desktop; and quitting from the real menu item,
// after which nothing of the helper is left running or on the desktop.
#include <gtest/gtest.h>

#include <regex>
#include <sstream>

#include "app/system/running_helper.h"
#include "app/system/watched_stream.h"
#include "companion/hevc_frame_decoder.h"
#include "core/requests/canvas.h"
#include "core/requests/display.h"
#include "core/requests/poll_video.h"
#include "crypto/random.h"
#include "support/screen_painter.h"
#include "support/system.h"

namespace zavo {
namespace {

std::string xrandr(const std::string& arguments = "--query") {
  return shell("/usr/bin/xrandr " + arguments);
}

std::string activeMonitors() { return xrandr("--listactivemonitors").substr(0, 11); }

// What a canvas changes on the desktop, as the X server's own tool shows it: the screen's size,
// the outputs that show a picture and where, and any mode of the helper's.
std::string desktopLayout() {
  static const std::regex placed(R"(^(\S+) connected (primary )?(\d+x\d+\+\d+\+\d+))");
  std::istringstream lines(xrandr("--verbose"));
  std::string layout;
  for (std::string line; std::getline(lines, line);) {
    std::smatch found;
    if (line.starts_with("Screen ") || line.find("ZavoCanvas") != std::string::npos)
      layout += line + "\n";
    else if (std::regex_search(line, found, placed))
      layout += found[1].str() + " " + found[3].str() + "\n";
  }
  return layout;
}

std::optional<HelperCanvasResponse> canvas(PairedPhone& paired,
                                           const HelperCanvasRequest& request) {
  return paired.ask<HelperCanvasResponse>(HelperMessageType::canvasRequest, request,
                                          HelperMessageType::canvasResponse);
}

std::optional<HelperDisplayResponse> displays(PairedPhone& paired,
                                              const HelperDisplayRequest& request) {
  return paired.ask<HelperDisplayResponse>(HelperMessageType::displayRequest, request,
                                           HelperMessageType::displayResponse);
}

const HelperCanvasSize canvasSize{.width = 1280, .height = 800};

TEST(HelperScreen, APolledPictureDecodesToWhatTheScreenShows) {
  RunningHelper running;
  PairedPhone paired;
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  ScreenPainter painter;
  constexpr std::uint32_t colour = 0x3366cc;
  painter.fill(colour);
  painter.sync();

  // The first answers may say that the capture is starting.
  std::optional<HelperVideoFrame> frame;
  ASSERT_TRUE(eventually([&] {
    const auto answer = paired.ask<HelperVideoResponse>(
        HelperMessageType::videoRequest, HelperVideoRequest{.action = HelperVideoAction::frame},
        HelperMessageType::videoResponse);
    if (answer && answer->status == HelperVideoStatus::frame) frame = answer->frame;
    return frame.has_value();
  }));

  HEVCFrameDecoder decoder;
  const DecodedVideoFrame decoded = decoder.decode(*frame);
  EXPECT_EQ(decoded.picture.width(), frame->width);
  EXPECT_EQ(decoded.picture.height(), frame->height);
  EXPECT_LT(
      meanDifference(decoded.image, std::vector<std::uint32_t>(decoded.image.size() / 4, colour)),
      6.0);
}

TEST(HelperScreen, AStreamThatThePhoneHungUpGivesTheScreenBackAtOnce) {
  RunningHelper running;
  PairedPhone streaming;
  PairedPhone polling(2, false);
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  const auto poll = [&] {
    return polling.ask<HelperVideoResponse>(HelperMessageType::videoRequest,
                                            HelperVideoRequest{.action = HelperVideoAction::frame},
                                            HelperMessageType::videoResponse);
  };
  {
    WatchedStream stream(streaming.phone, streaming.device);
    ASSERT_TRUE(stream.started());
    ASSERT_TRUE(eventually([&] { return stream.pictures() >= 1; }));
    const auto meanwhile = poll();
    ASSERT_TRUE(meanwhile);
    EXPECT_EQ(meanwhile->status, HelperVideoStatus::unavailable) << "the stream has the screen";
  }
  // Hung up, the stream no longer keeps the other phone from the screen, health requests or not.
  EXPECT_TRUE(answersHealth(streaming.phone, streaming.device));
  EXPECT_TRUE(eventually([&] {
    const auto answer = poll();
    return answer && answer->status != HelperVideoStatus::unavailable;
  }));
  EXPECT_TRUE(answersHealth(streaming.phone, streaming.device));
  ASSERT_TRUE(polling.ask<HelperVideoResponse>(
      HelperMessageType::videoRequest, HelperVideoRequest{.action = HelperVideoAction::stop},
      HelperMessageType::videoResponse));

  // And the phone that hung up may ask for a stream again at once.
  {
    WatchedStream again(streaming.phone, streaming.device);
    ASSERT_TRUE(again.started());
  }
  WatchedStream once(streaming.phone, streaming.device);
  EXPECT_TRUE(once.started());
  EXPECT_TRUE(answersHealth(streaming.phone, streaming.device));
}

TEST(HelperScreen, APhoneThatReconnectsWhileItsStreamStopsGetsANewStream) {
  RunningHelper running;
  PairedPhone paired;
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  for (int round = 0; round < 3; ++round) {
    std::optional<WatchedStream> stream(std::in_place, paired.phone, paired.device);
    ASSERT_TRUE(stream->started());
    ASSERT_TRUE(eventually([&] { return stream->pictures() >= 1; }));
    // The phone drops both connections, as when it loses the network, and is back at once.
    paired.phone.abort();
    stream.reset();
    paired.phone = RawPeer();
    ASSERT_TRUE(paired.phone.connect(plainPort));
    ASSERT_TRUE(
        paired.phone.send(sample::frameOf({SessionHello{{randomUuid(), paired.device.identity}}})));
    const auto resumed = paired.phone.receive();
    ASSERT_TRUE(resumed && std::holds_alternative<PairingChallenge>(resumed->value));
    paired.device.session = std::get<PairingChallenge>(resumed->value);
    paired.device.counter = 0;
  }
  WatchedStream last(paired.phone, paired.device);
  EXPECT_TRUE(last.started());
  EXPECT_TRUE(answersHealth(paired.phone, paired.device));
}

TEST(HelperScreen, ACanvasAppearsForItsStreamAndGoesWhenReleased) {
  RunningHelper running;
  PairedPhone paired;
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  const std::string desktopBefore = desktopLayout();
  ASSERT_EQ(activeMonitors(), "Monitors: 1");

  const auto made =
      canvas(paired, {.operation = HelperCanvasRequest::Operation::configure, .size = canvasSize});
  ASSERT_TRUE(made);
  ASSERT_EQ(made->status, HelperCanvasStatus::ready);
  ASSERT_TRUE(made->state);
  const HelperCanvasState shown = *made->state;
  EXPECT_EQ(shown.size, canvasSize);
  EXPECT_EQ(activeMonitors(), "Monitors: 2");
  EXPECT_NE(desktopLayout(), desktopBefore);
  EXPECT_NE(desktopLayout().find("ZavoCanvas"), std::string::npos) << desktopLayout();
  EXPECT_NE(desktopLayout().find(" 1280x800+1920+0\n"), std::string::npos) << desktopLayout();

  {
    WatchedStream stream(paired.phone, paired.device,
                         VideoStreamExpectedDesktop{.width = shown.pixelWidth,
                                                    .height = shown.pixelHeight,
                                                    .target = VideoStreamDesktopTarget{
                                                        shown.vncDisplayID, shown.displayID}});
    ASSERT_TRUE(stream.started());
    ASSERT_TRUE(eventually([&] { return stream.pictures() >= 1; }));
    EXPECT_EQ(stream.lastSize(), std::pair(1280, 800));

    // Releasing the canvas takes the streamed display away, which ends the stream.
    const auto closed = canvas(paired, {.operation = HelperCanvasRequest::Operation::close,
                                        .generation = shown.generation});
    ASSERT_TRUE(closed);
    EXPECT_EQ(closed->status, HelperCanvasStatus::closed);
    EXPECT_TRUE(stream.ends());
  }
  EXPECT_EQ(activeMonitors(), "Monitors: 1");
  EXPECT_EQ(desktopLayout(), desktopBefore);
}

TEST(HelperScreen, APhoneSwitchesTheDisplayModeAndBack) {
  RunningHelper running;
  PairedPhone paired;
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  const auto listed = displays(paired, {.operation = HelperDisplayRequest::Operation::list});
  ASSERT_TRUE(listed);
  ASSERT_EQ(listed->status, HelperDisplayStatus::listed);
  ASSERT_TRUE(listed->catalog);
  ASSERT_EQ(listed->catalog->displays.size(), 1u);
  const HelperDisplay& screen = listed->catalog->displays.front();
  const HelperDisplayMode original = screen.currentMode;
  ASSERT_EQ(original.width, 1920);
  ASSERT_EQ(original.height, 1080);
  const auto smaller = std::ranges::find_if(screen.modes, [](const HelperDisplayMode& mode) {
    return mode.width == 1280 && mode.height == 720;
  });
  ASSERT_NE(smaller, screen.modes.end());

  const auto apply = [&](const std::string& generation, const HelperDisplayMode& mode) {
    return displays(paired, {.operation = HelperDisplayRequest::Operation::apply,
                             .generation = generation,
                             .displayID = screen.id,
                             .mode = mode});
  };
  const auto switched = apply(listed->catalog->generation, *smaller);
  ASSERT_TRUE(switched);
  ASSERT_EQ(switched->status, HelperDisplayStatus::applied);
  EXPECT_NE(xrandr().find("DUMMY0 connected primary 1280x720+0+0"), std::string::npos) << xrandr();

  // The catalogue that was listed before is out of date now.
  const auto stale = apply(listed->catalog->generation, original);
  ASSERT_TRUE(stale);
  EXPECT_EQ(stale->status, HelperDisplayStatus::stale);

  const auto back = apply(switched->catalog->generation, original);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->status, HelperDisplayStatus::applied);
  EXPECT_NE(xrandr().find("DUMMY0 connected primary 1920x1080+0+0"), std::string::npos) << xrandr();
}

TEST(HelperScreen, QuittingFromTheMenuLeavesNothingRunningOrOnTheDesktop) {
  const std::string desktopBefore = desktopLayout();
  RunningHelper running;
  PairedPhone paired;
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  const auto made =
      canvas(paired, {.operation = HelperCanvasRequest::Operation::configure, .size = canvasSize});
  ASSERT_TRUE(made);
  ASSERT_EQ(made->status, HelperCanvasStatus::ready);
  ASSERT_NE(desktopLayout(), desktopBefore);
  const auto agents = processesOf("VantileCanvasAgent");
  ASSERT_EQ(agents.size(), 1u);
  const auto children = running.children();
  EXPECT_NE(std::ranges::find(children, agents.front()), children.end());

  ASSERT_EQ(press("退出"), "pressed 退出\n");
  const auto exit = running.awaitExit();
  ASSERT_TRUE(exit);
  EXPECT_TRUE(exit->succeeded()) << exit->status.value_or(-1) << " " << exit->signal.value_or(0);
  EXPECT_EQ(paired.phone.awaitEnd(), RawPeer::Ending::orderly);

  EXPECT_TRUE(eventually([] {
    return processesOf("VantileCanvasAgent").empty() && processesOf("VantileDisplayProbe").empty();
  }));
  for (const pid_t child : children) EXPECT_FALSE(isAlive(child)) << child;
  RawPeer late;
  EXPECT_FALSE(late.connect(plainPort));
  EXPECT_EQ(desktopLayout(), desktopBefore);
}

}  // namespace
}  // namespace zavo
