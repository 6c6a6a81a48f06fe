#include <gtest/gtest.h>

#include <filesystem>

#include "canvas/display_snapshot.h"
#include "programs/built_program.h"
#include "support/system.h"

namespace zavo {
namespace {

using test::runToEnd;

std::vector<DisplaySnapshot> listing() {
  const auto run = runToEnd("VantileDisplayProbe");
  EXPECT_EQ(run.status, 0);
  auto snapshots = decodeSnapshots(asBytes(run.output));
  EXPECT_TRUE(snapshots);
  return snapshots.value_or(std::vector<DisplaySnapshot>{});
}

TEST(DisplayProbe, ListsWhatRandRShows) {
  const auto run = runToEnd("VantileDisplayProbe");
  ASSERT_EQ(run.status, 0);
  EXPECT_EQ(run.errors, "");
  EXPECT_NE(run.output.back(), '\n');
  const auto snapshots = decodeSnapshots(asBytes(run.output));
  ASSERT_TRUE(snapshots);
  ASSERT_EQ(snapshots->size(), 1U);
  const DisplaySnapshot& only = snapshots->front();
  EXPECT_EQ(shell("xrandr --current | grep -c ' connected.*[0-9]x[0-9]*+[0-9]*+[0-9]*'"), "1\n");
  EXPECT_NE(shell("xrandr --current").find("DUMMY0 connected primary 1920x1080+0+0"),
            std::string::npos);
  EXPECT_EQ(std::tuple(only.width, only.height, only.pixelWidth, only.pixelHeight, only.boundsX,
                       only.boundsY, only.boundsWidth, only.boundsHeight, only.main, only.mirrorOf,
                       only.active),
            std::tuple(1920U, 1080U, 1920U, 1080U, 0.0, 0.0, 1920.0, 1080.0, 1U, 0U, 1U));
  EXPECT_EQ(only.refreshRate, 60);
  EXPECT_EQ(only.uuid.size(), 36U);
  EXPECT_EQ(only.uuid, listing().front().uuid) << "the same output keeps its UUID";
  for (const char* key : {"\"uuid\"", "\"displayID\"", "\"refreshRate\"", "\"boundsHeight\"",
                          "\"mirrorOf\"", "\"vendor\"", "\"product\"", "\"serial\""})
    EXPECT_NE(run.output.find(key), std::string::npos) << key;
}

TEST(DisplayProbe, AnswersEveryBadCommandLineWithItsStatusAlone) {
  const std::string physical = std::to_string(listing().front().displayID);
  const std::vector<std::pair<std::vector<std::string>, int>> cases{
      {{"list"}, 2},
      {{"mode", "1", "640", "480"}, 2},
      {{"mood", "1", "640", "480", "0"}, 2},
      {{"mode", "1", "640", "480", "0", "extra"}, 2},
      {{"mode", "x", "640", "480", "0"}, 7},
      {{"mode", "1", "640px", "480", "0"}, 7},
      {{"mode", "99999999999999999999", "640", "480", "0"}, 7},
      {{"mode", "4294967296", "640", "480", "0"}, 8},
      {{"mode", "1", "640", "480", "2"}, 8},
      {{"mode", "1", "2562", "480", "0"}, 8},
      {{"mode", "1", "640", "318", "0"}, 8},
      {{"mode", "1", "-640", "480", "0"}, 8},
      {{"mode", "1", "321", "480", "0"}, 9},
      {{"mode", "1", "2560", "320", "0"}, 9},
      {{"mode", "1", "2560", "1600", "1"}, 9},
      {{"mode", physical, "640", "480", "0"}, 10},
      {{"mode", "", "640", "480", ""}, 10},
      {{"mode", " +7", "640", "480", "0"}, 10},
  };
  for (const auto& [arguments, status] : cases) {
    const auto run = runToEnd("VantileDisplayProbe", arguments);
    EXPECT_EQ(run.status, status) << testing::PrintToString(arguments);
    EXPECT_EQ(run.output, "");
    EXPECT_EQ(run.errors, "");
  }
  EXPECT_NE(shell("xrandr --current").find("DUMMY0 connected primary 1920x1080+0+0"),
            std::string::npos)
      << "nothing changed";
}

TEST(DisplayProbe, KeepsItsListingOutOfItsDisplayConnectionWithStandardOutputClosed) {
  const std::string trace = testing::TempDir() + "probe-writes";
  // The leak sanitizer cannot run under a tracer.
  shell("ASAN_OPTIONS=\"$ASAN_OPTIONS detect_leaks=0\" strace -f -qq -y -e trace=write -o " +
        trace + " sh -c 'exec >&-; exec \"$0\"' " +
        test::builtProgram("VantileDisplayProbe").string() + "; echo $? > " + trace + ".status");
  EXPECT_EQ(shell("cat " + trace + ".status"), "0\n");
  const std::string writes = shell("grep -o 'write([0-9]*<[^>]*>, \"\\[{' " + trace + "; true");
  EXPECT_EQ(writes, "write(1</dev/null>, \"[{\n");
  std::filesystem::remove(trace);
  std::filesystem::remove(trace + ".status");
}

TEST(DisplayProbe, SaysNothingWithoutADisplayServer) {
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{}, {"mode", "1", "640", "480", "0"}}) {
    const auto run = runToEnd("VantileDisplayProbe", arguments, {{"DISPLAY", ":9"}});
    EXPECT_EQ(run.status, arguments.empty() ? 3 : 10);
    EXPECT_EQ(run.output, "");
    EXPECT_EQ(run.errors, "");
  }
}

}  // namespace
}  // namespace zavo

namespace zavo {
namespace {

TEST(DisplayProbe, SwitchesOnlyTheCanvasOfThisUser) {
  test::BuiltProgram agent("VantileCanvasAgent");
  ASSERT_TRUE(
      agent.ask("{\"operation\":\"create\",\"owner\":\"00112233-4455-6677-8899-"
                "AABBCCDDEEFF\",\"key\":\"AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8=\","
                "\"width\":1280,\"height\":800}\n"));
  const std::string canvas = std::to_string(listing().back().displayID);

  const auto current = runToEnd("VantileDisplayProbe", {"mode", canvas, "1280", "800", "0"});
  EXPECT_EQ(current.status, 0);
  EXPECT_EQ(decodeSnapshots(asBytes(current.output))->size(), 2U);
  EXPECT_EQ(runToEnd("VantileDisplayProbe", {"mode", canvas, "1600", "900", "0"}).status, 12);
  EXPECT_EQ(runToEnd("VantileDisplayProbe", {"mode", canvas, "1280", "800", "1"}).status, 12);

  // Another user's serial differs, so the canvas is not theirs. A user namespace gives the probe
  // another user id without root, which a plain user running the tests does not have.
  const auto stranger =
      runToEnd("/usr/bin/unshare", {"--map-user=4321", "--map-group=4321",
                                    test::builtProgram("VantileDisplayProbe").string(), "mode",
                                    canvas, "1280", "800", "0"});
  EXPECT_EQ(stranger.status, 10);
  EXPECT_EQ(agent.ask("{\"operation\":\"close\"}\n"), "{\"ok\":true}");
}

}  // namespace
}  // namespace zavo
