#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <sstream>
#include <thread>

#include <xcb/randr.h>

#include "canvas/display_snapshot.h"
#include "platform/linux/x_connection.h"
#include "programs/built_program.h"
#include "support/system.h"

namespace zavo {
namespace {

using test::BuiltProgram;

constexpr const char* owner = "00112233-4455-6677-8899-AABBCCDDEEFF";
// 32 bytes.
constexpr const char* key = "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8=";

std::string create(std::string_view size, std::string_view ownerText = owner,
                   std::string_view keyText = key) {
  return "{\"operation\":\"create\",\"owner\":\"" + std::string(ownerText) + "\",\"key\":\"" +
         std::string(keyText) + "\"," + std::string(size) + "}\n";
}

std::string screen() {
  const std::string text = shell("xrandr --current | head -1");
  const auto start = text.find("current ");
  return text.substr(start + 8, text.find(',', start) - start - 8);
}

std::string canvasModes() { return shell("xrandr --verbose | grep -c ZavoCanvas; true"); }

bool onlyTheDesktopIsListed() {
  const auto run = test::runToEnd("VantileDisplayProbe");
  const auto listed = decodeSnapshots(asBytes(run.output));
  return listed && listed->size() == 1 && screen() == "1920 x 1080" && canvasModes() == "0\n";
}

// First, while no output has ever been a canvas.
TEST(CanvasAgent, NeverTakesAMonitorThatIsOnlySwitchedOff) {
  ASSERT_EQ(shell("xrandr --verbose | grep -c _ZAVO_CANVAS_SPARE; true"), "0\n");
  shell(
      "xrandr --newmode monitor 65 1024 1048 1184 1344 768 771 777 806 && "
      "xrandr --addmode DUMMY1 monitor && xrandr --output DUMMY1 --mode monitor --right-of DUMMY0 "
      "&& "
      "xrandr --output DUMMY1 --off && xrandr --delmode DUMMY1 monitor && xrandr --rmmode monitor");
  ASSERT_NE(shell("xrandr").find("DUMMY1 connected"), std::string::npos);

  BuiltProgram agent("VantileCanvasAgent");
  ASSERT_TRUE(agent.ask(create("\"width\":800,\"height\":600,\"hiDPI\":false")));
  EXPECT_EQ(shell("xrandr --current | grep 800x600+1920+0 | cut -d' ' -f1"), "DUMMY2\n");
  EXPECT_EQ(agent.ask("{\"operation\":\"close\"}\n"), "{\"ok\":true}");
  EXPECT_EQ(agent.status(), 0);
}

TEST(CanvasAgent, EndsWithoutAnswerOnAMalformedLine) {
  const std::string longest = "{\"operation\":\"status\"" + std::string(4'095 - 23, ' ') + "}\n";
  const std::vector<std::pair<std::string, int>> cases{
      {"[]\n", 3},
      {"\n", 3},
      {"nonsense\n", 3},
      {"{\"operation\":\"status\"}", 2},
      {std::string("\0{}\n", 4), 2},
      {longest.substr(0, longest.size() - 2) + " }\n", 2},
      {create("\"width\":1280,\"height\":800", owner, std::string(key).replace(0, 4, "")), 4},
      {create("\"width\":1280,\"height\":800", "not-a-uuid"), 4},
      {create("\"width\":1280,\"height\":800", owner, std::string(key).replace(0, 1, "!")), 4},
  };
  for (const auto& [input, status] : cases) {
    BuiltProgram agent("VantileCanvasAgent");
    ASSERT_TRUE(agent.process().write(asBytes(input)));
    agent.process().closeInput();
    EXPECT_EQ(agent.rest(), "") << input;
    EXPECT_EQ(agent.status(), status) << input;
    EXPECT_EQ(agent.errors(), "");
  }
}

TEST(CanvasAgent, RefusesWhatItCannotDoNowAndGoesOn) {
  const std::string longest = "{\"operation\":\"status\"" + std::string(4'095 - 23, ' ') + "}\n";
  ASSERT_EQ(longest.size(), 4'095U);
  BuiltProgram agent("VantileCanvasAgent");
  for (const std::string& line :
       {std::string("{\"operation\":\"status\"}\n"), std::string("{\"operation\":\"resize\"}\n"),
        std::string("{\"operation\":\"explode\"}\n"), std::string("{\"operation\":5}\n"),
        std::string("{}\n"), longest})
    EXPECT_EQ(agent.ask(line), "{\"ok\":false}") << line;
  EXPECT_EQ(agent.ask("{\"operation\":\"close\"}\n"), "{\"ok\":true}");
  EXPECT_EQ(agent.status(), 0);
  EXPECT_EQ(agent.errors(), "");
}

TEST(CanvasAgent, EndsAfterARefusedCreate) {
  BuiltProgram agent("VantileCanvasAgent");
  EXPECT_EQ(agent.ask(create("\"width\":1001,\"height\":800,\"hiDPI\":false")),
            "{\"ok\":false,\"code\":2}");
  EXPECT_EQ(agent.status(), 5);
  EXPECT_EQ(agent.errors(), "");
}

TEST(CanvasAgent, MakesResizesAndReleasesARealDisplay) {
  BuiltProgram agent("VantileCanvasAgent");
  const auto created = agent.ask(create("\"width\":1280,\"height\":800,\"hiDPI\":true"));
  ASSERT_TRUE(created);
  ASSERT_TRUE(created->starts_with("{\"ok\":true,\"uuid\":\"")) << *created;
  const std::string identity = created->substr(0, created->find(",\"width\""));
  EXPECT_NE(created->find("\"width\":1280,\"height\":800,\"pixelWidth\":2560,"
                          "\"pixelHeight\":1600,\"hiDPI\":true}"),
            std::string::npos)
      << *created;
  EXPECT_NE(shell("xrandr --current").find("connected 2560x1600+1920+0"), std::string::npos);
  EXPECT_EQ(screen(), "4480 x 1600");

  EXPECT_EQ(agent.ask(create("\"width\":800,\"height\":600")), "{\"ok\":false}");
  EXPECT_EQ(agent.ask("{\"operation\":\"resize\",\"width\":1001,\"height\":800}\n"),
            "{\"ok\":false,\"code\":2}");
  EXPECT_EQ(agent.ask("{\"operation\":\"status\"}\n"), created);

  const auto resized =
      agent.ask("{\"operation\":\"resize\",\"width\":1600,\"height\":900,\"hiDPI\":false}\n");
  ASSERT_TRUE(resized);
  EXPECT_EQ(*resized, identity +
                          ",\"width\":1600,\"height\":900,\"pixelWidth\":1600,"
                          "\"pixelHeight\":900,\"hiDPI\":false}");
  EXPECT_NE(shell("xrandr --current").find("connected 1600x900+1920+0"), std::string::npos);
  EXPECT_EQ(screen(), "3520 x 1080");
  EXPECT_EQ(canvasModes(), "1\n") << "the old mode is gone";

  EXPECT_EQ(agent.ask("{\"operation\":\"close\"}\n"), "{\"ok\":true}");
  EXPECT_EQ(agent.status(), 0);
  EXPECT_TRUE(onlyTheDesktopIsListed());
  EXPECT_EQ(agent.errors(), "");
}

TEST(CanvasAgent, ReleasesItsCanvasWhenItsInputEnds) {
  BuiltProgram agent("VantileCanvasAgent");
  ASSERT_TRUE(agent.ask(create("\"width\":1024,\"height\":768")));
  agent.process().closeInput();
  EXPECT_EQ(agent.rest(), "");
  EXPECT_EQ(agent.status(), 0);
  EXPECT_TRUE(onlyTheDesktopIsListed());
}

TEST(CanvasAgent, MakesNoSecondCanvasBesideALiveOne) {
  BuiltProgram first("VantileCanvasAgent");
  ASSERT_TRUE(first.ask(create("\"width\":1024,\"height\":768")));
  BuiltProgram second("VantileCanvasAgent");
  EXPECT_EQ(second.ask(create("\"width\":1024,\"height\":768")), "{\"ok\":false,\"code\":4}");
  EXPECT_EQ(second.status(), 5);
  EXPECT_EQ(first.ask("{\"operation\":\"close\"}\n"), "{\"ok\":true}");
}

TEST(CanvasAgent, LeavesNothingBehindWhenKilled) {
  {
    BuiltProgram agent("VantileCanvasAgent");
    ASSERT_TRUE(agent.ask(create("\"width\":1280,\"height\":720")));
    ASSERT_EQ(screen(), "3200 x 1080");
    ::kill(agent.process().pid(), SIGKILL);
    ASSERT_TRUE(agent.process().waitUntil(currentUptime() + 10s));
  }
  EXPECT_TRUE(eventually(onlyTheDesktopIsListed));

  BuiltProgram again("VantileCanvasAgent");
  const auto created = again.ask(create("\"width\":1280,\"height\":720"));
  ASSERT_TRUE(created);
  EXPECT_TRUE(created->starts_with("{\"ok\":true")) << *created;
  EXPECT_EQ(again.ask("{\"operation\":\"close\"}\n"), "{\"ok\":true}");
}

// The line that xrandr prints for the output, asking the driver afresh.
std::string output(std::string_view name) {
  return shell("xrandr | grep '^" + std::string(name) + " '; true");
}

std::optional<int> endingSignal(BuiltProgram& program) {
  const auto exit = program.process().waitUntil(currentUptime() + 30s);
  return exit ? exit->signal : std::nullopt;
}

TEST(CanvasAgent, SwitchesBetweenHiDPIAndOneToOneOnTheSamePixels) {
  BuiltProgram agent("VantileCanvasAgent");
  ASSERT_TRUE(agent.ask(create("\"width\":590,\"height\":1280,\"hiDPI\":true")));
  const std::vector<std::tuple<int, int, bool, std::string>> steps{
      {1180, 2560, false, "1180x2560"}, {1280, 800, false, "1280x800"},
      {640, 400, true, "1280x800"},     {640, 400, true, "1280x800"},
      {1280, 800, false, "1280x800"},
  };
  for (const auto& [width, height, hiDPI, pixels] : steps) {
    const std::string size = "\"width\":" + std::to_string(width) +
                             ",\"height\":" + std::to_string(height) +
                             ",\"hiDPI\":" + (hiDPI ? "true" : "false");
    const auto resized = agent.ask("{\"operation\":\"resize\"," + size + "}\n");
    ASSERT_TRUE(resized);
    EXPECT_TRUE(resized->starts_with("{\"ok\":true")) << size << " " << *resized;
    EXPECT_NE(resized->find("\"width\":" + std::to_string(width) +
                            ",\"height\":" + std::to_string(height)),
              std::string::npos)
        << *resized;
    EXPECT_TRUE(resized->ends_with(hiDPI ? "\"hiDPI\":true}" : "\"hiDPI\":false}")) << *resized;
    EXPECT_NE(output("DUMMY1").find("connected " + pixels + "+1920+0"), std::string::npos) << size;
    EXPECT_EQ(canvasModes(), "1\n") << size;
  }
  EXPECT_EQ(agent.ask("{\"operation\":\"close\"}\n"), "{\"ok\":true}");
}

TEST(CanvasAgent, ReadsWholeNumbersWrittenWithAFractionOrAnExponent) {
  BuiltProgram agent("VantileCanvasAgent");
  const auto created = agent.ask(create("\"width\":1280.0,\"height\":8e2"));
  ASSERT_TRUE(created);
  EXPECT_NE(created->find("\"width\":1280,\"height\":800,"), std::string::npos) << *created;
  EXPECT_NE(output("DUMMY1").find("connected 1280x800+1920+0"), std::string::npos);
  const std::vector<std::pair<std::string, std::string>> cases{
      {"\"width\":1.6e3,\"height\":900.000", "{\"ok\":true"},
      {"\"width\":16E2,\"height\":1000,\"hiDPI\":false", "{\"ok\":true"},
      {"\"width\":1280.5,\"height\":800", "{\"ok\":false,\"code\":2}"},
      {"\"width\":-1280.0,\"height\":800", "{\"ok\":false,\"code\":2}"},
      {"\"width\":4294967297.0,\"height\":800", "{\"ok\":false,\"code\":2}"},
  };
  for (const auto& [size, answer] : cases) {
    const auto resized = agent.ask("{\"operation\":\"resize\"," + size + "}\n");
    ASSERT_TRUE(resized) << size;
    EXPECT_TRUE(resized->starts_with(answer)) << size << " " << *resized;
  }
  EXPECT_NE(output("DUMMY1").find("connected 1600x1000+1920+0"), std::string::npos);
  EXPECT_EQ(agent.ask("{\"operation\":\"close\"}\n"), "{\"ok\":true}");
}

TEST(CanvasAgent, GivesItsCanvasTheSizeOfAPanelOf160PixelsPerInch) {
  BuiltProgram agent("VantileCanvasAgent");
  ASSERT_TRUE(agent.ask(create("\"width\":1280,\"height\":800,\"hiDPI\":true")));
  EXPECT_NE(output("DUMMY1").find("2560x1600+1920+0 406mm x 254mm"), std::string::npos)
      << output("DUMMY1");
  ASSERT_TRUE(agent.ask("{\"operation\":\"resize\",\"width\":800,\"height\":600}\n"));
  EXPECT_NE(output("DUMMY1").find("800x600+1920+0 127mm x 95mm"), std::string::npos)
      << output("DUMMY1");
  EXPECT_EQ(agent.ask("{\"operation\":\"close\"}\n"), "{\"ok\":true}");
}

TEST(CanvasAgent, LeavesNoMonitorOnTheOutputItGaveUp) {
  for (int round = 0; round < 2; ++round) {
    BuiltProgram agent("VantileCanvasAgent");
    ASSERT_TRUE(agent.ask(create("\"width\":1024,\"height\":768")));
    EXPECT_NE(output("DUMMY1").find("DUMMY1 connected 1024x768+1920+0"), std::string::npos)
        << round << ": " << output("DUMMY1");
    EXPECT_EQ(agent.ask("{\"operation\":\"close\"}\n"), "{\"ok\":true}");
    EXPECT_EQ(output("DUMMY1"), "DUMMY1 disconnected\n");
  }
}

TEST(CanvasAgent, ReleasesItsCanvasWhenAskedToStop) {
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
    BuiltProgram agent("VantileCanvasAgent");
    ASSERT_TRUE(agent.ask(create("\"width\":1280,\"height\":720")));
    ASSERT_EQ(screen(), "3200 x 1080");
    ::kill(agent.process().pid(), signal);
    EXPECT_EQ(endingSignal(agent), signal) << "ends as the signal would have ended it";
    // Seen before anything lists the displays, which would clear away a canvas left behind.
    EXPECT_EQ(screen(), "1920 x 1080") << signal;
    EXPECT_EQ(canvasModes(), "0\n") << signal;
    EXPECT_EQ(agent.rest(), "");
    EXPECT_EQ(agent.errors(), "");
  }
}

TEST(CanvasAgent, SaysUnavailableWithoutADisplayServer) {
  BuiltProgram agent("VantileCanvasAgent", {}, {{"DISPLAY", ":9"}});
  EXPECT_EQ(agent.ask(create("\"width\":1280,\"height\":800")), "{\"ok\":false,\"code\":1}");
  EXPECT_EQ(agent.status(), 5);
  EXPECT_EQ(agent.errors(), "");
}

}  // namespace
}  // namespace zavo

namespace zavo {
namespace {

TEST(CanvasAgent, MakesNoCanvasWhenItCannotLookAtTheDisplays) {
  const auto folder = std::filesystem::temp_directory_path() / "agent-without-probe";
  std::filesystem::create_directories(folder);
  std::filesystem::copy_file(test::builtProgram("VantileCanvasAgent"), folder / "agent",
                             std::filesystem::copy_options::overwrite_existing);
  test::BuiltProgram agent((folder / "agent").c_str());
  EXPECT_EQ(agent.ask(create("\"width\":1280,\"height\":800")), "{\"ok\":false,\"code\":4}");
  EXPECT_EQ(agent.status(), 5);
  std::filesystem::remove_all(folder);
  EXPECT_TRUE(onlyTheDesktopIsListed());
}

}  // namespace
}  // namespace zavo

namespace zavo {
namespace {

struct Placed {
  std::string output;
  int width = 0;
  int height = 0;
  int x = 0;
  int y = 0;
  bool operator==(const Placed&) const = default;
};

struct Layout {
  int screenWidth = 0;
  int screenHeight = 0;
  // In the order of the outputs.
  std::vector<Placed> shown;
  bool operator==(const Layout&) const = default;
};

std::ostream& operator<<(std::ostream& stream, const Layout& layout) {
  stream << layout.screenWidth << " x " << layout.screenHeight;
  for (const Placed& placed : layout.shown)
    stream << ", " << placed.output << " " << placed.width << "x" << placed.height << "+"
           << placed.x << "+" << placed.y;
  return stream;
}

// What xrandr says is shown, and where.
Layout layout() {
  Layout read;
  std::istringstream lines(shell("xrandr --current"));
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with("Screen ")) {
      std::sscanf(line.c_str() + line.find("current "), "current %d x %d", &read.screenWidth,
                  &read.screenHeight);
      continue;
    }
    if (line.starts_with(" ")) continue;
    // The driver has a canvas's output say "disconnected" until it is asked afresh.
    std::istringstream words(line);
    Placed placed;
    words >> placed.output;
    for (std::string word; words >> word;)
      if (std::sscanf(word.c_str(), "%dx%d+%d+%d", &placed.width, &placed.height, &placed.x,
                      &placed.y) == 4) {
        read.shown.push_back(placed);
        break;
      }
  }
  return read;
}

// The main display at the left, the canvas right beside it, and the screen just holding the two.
Layout besideTheMainDisplay(const Placed& main, const Placed& canvas) {
  return {main.width + canvas.width,
          std::max(main.height, canvas.height),
          {{main.output, main.width, main.height, 0, 0},
           {canvas.output, canvas.width, canvas.height, main.width, 0}}};
}

// Asks again and again, for as long as the canvas may take to follow.
bool withinASecond(const Layout& expected) {
  const Uptime deadline = currentUptime() + 1s;
  for (;;) {
    if (layout() == expected) return true;
    if (currentUptime() >= deadline) return false;
    std::this_thread::sleep_for(20ms);
  }
}

TEST(CanvasAgent, KeepsItsCanvasBesideAMainDisplayThatAnotherProgramSwitches) {
  BuiltProgram agent("VantileCanvasAgent");
  const auto created = agent.ask(create("\"width\":1280,\"height\":800"));
  ASSERT_TRUE(created && created->starts_with("{\"ok\":true")) << created.value_or("");
  const Placed canvas{"DUMMY1", 1280, 800};
  ASSERT_EQ(layout(), besideTheMainDisplay({"DUMMY0", 1920, 1080}, canvas));

  // The last, a burst of switches, races the canvas as it follows.
  const std::vector<std::tuple<std::string, int, int>> switches{
      {"1024x768", 1024, 768},
      {"1920x1080", 1920, 1080},
      {"1280x1024", 1280, 1024},
      {"800x600 1920x1080 1024x768 1680x1050 1280x1024", 1280, 1024},
  };
  for (const auto& [modes, width, height] : switches) {
    shell("for mode in " + modes + "; do xrandr --output DUMMY0 --mode $mode; done");
    const Placed main{"DUMMY0", width, height};
    EXPECT_TRUE(withinASecond(besideTheMainDisplay(main, canvas))) << modes << ": " << layout();
  }

  // What the helper asks afterwards keeps the canvas where it is.
  const Placed main{"DUMMY0", 1280, 1024};
  EXPECT_EQ(agent.ask("{\"operation\":\"status\"}\n"), created);
  EXPECT_TRUE(test::runToEnd("VantileDisplayProbe").status == 0);
  EXPECT_EQ(layout(), besideTheMainDisplay(main, canvas));
  const auto resized = agent.ask("{\"operation\":\"resize\",\"width\":1600,\"height\":900}\n");
  ASSERT_TRUE(resized && resized->starts_with("{\"ok\":true")) << resized.value_or("");
  EXPECT_EQ(layout(), besideTheMainDisplay(main, {"DUMMY1", 1600, 900}));

  shell("xrandr --output DUMMY0 --mode 1920x1080");
  EXPECT_TRUE(withinASecond(besideTheMainDisplay({"DUMMY0", 1920, 1080}, {"DUMMY1", 1600, 900})))
      << layout();
  EXPECT_EQ(agent.ask("{\"operation\":\"close\"}\n"), "{\"ok\":true}");
  EXPECT_EQ(agent.status(), 0);
  EXPECT_TRUE(onlyTheDesktopIsListed());
  EXPECT_EQ(agent.errors(), "");
}

// The notifications of changes to the screen that come in half a second: none once the canvas
// has followed, unless the lining up of the displays sets itself off again.
int changesInHalfASecond() {
  auto connection = XConnection::open();
  if (!connection) return -1;
  xcb_randr_select_input(connection->get(), connection->root(),
                         XCB_RANDR_NOTIFY_MASK_SCREEN_CHANGE | XCB_RANDR_NOTIFY_MASK_CRTC_CHANGE |
                             XCB_RANDR_NOTIFY_MASK_OUTPUT_CHANGE);
  connection->sync();
  const std::uint8_t base = connection->extensionEventBase(&xcb_randr_id).value_or(0);
  int changes = 0;
  const Uptime end = currentUptime() + 500ms;
  while (currentUptime() < end) {
    while (XReply<xcb_generic_event_t> event{xcb_poll_for_event(connection->get())}) {
      const int type = event->response_type & 0x7f;
      if (type == base + XCB_RANDR_SCREEN_CHANGE_NOTIFY || type == base + XCB_RANDR_NOTIFY)
        ++changes;
    }
    std::this_thread::sleep_for(20ms);
  }
  return changes;
}

TEST(CanvasAgent, FollowsTwoDisplaysThatShowTheSamePictureAndThenLeavesTheScreenStill) {
  shell(
      "xrandr --addmode DUMMY5 1920x1080 && xrandr --addmode DUMMY5 1024x768 && "
      "xrandr --output DUMMY5 --mode 1920x1080 --same-as DUMMY0");
  BuiltProgram agent("VantileCanvasAgent");
  ASSERT_TRUE(agent.ask(create("\"width\":1280,\"height\":800")));
  shell("xrandr --output DUMMY0 --mode 1024x768 --output DUMMY5 --mode 1024x768 --same-as DUMMY0");
  const Layout followed{
      2304,
      800,
      {{"DUMMY0", 1024, 768, 0, 0}, {"DUMMY1", 1280, 800, 1024, 0}, {"DUMMY5", 1024, 768, 0, 0}}};
  EXPECT_TRUE(withinASecond(followed)) << layout();
  EXPECT_EQ(changesInHalfASecond(), 0);
  EXPECT_EQ(layout(), followed);
  EXPECT_EQ(agent.ask("{\"operation\":\"close\"}\n"), "{\"ok\":true}");
  EXPECT_EQ(agent.status(), 0);
}

}  // namespace
}  // namespace zavo
