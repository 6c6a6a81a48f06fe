#include "service/displays/canvas_agent_display.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>

#include "platform/linux/epoll_main_queue.h"
#include "support/errors.h"
#include "support/system.h"

namespace zavo {
namespace {

constexpr std::string_view uuid = "9A8D47C9-75BD-8D12-9589-1BF57AD2EB3C";
const std::string state = "{\"ok\":true,\"uuid\":\"" + std::string(uuid) +
                          "\",\"id\":79,\"width\":1280,\"height\":800,\"pixelWidth\":2560,"
                          "\"pixelHeight\":1600,\"hiDPI\":true}";
// Answers every request with the canvas, and closes when told.
const std::string faithfulAgent =
    "while read line; do case \"$line\" in *close*) echo "
    "'{\"ok\":true}'; exit 0;; *) echo '" +
    state + "';; esac; done";
const std::string emptyProbe = "printf '[]'";

struct AvailableDisplays : VirtualDisplays {
  std::optional<std::string> unavailableReason() override { return reason; }
  std::unique_ptr<VirtualDisplay> create(const VirtualDisplayDescriptor&) override {
    throwError(VirtualDisplayError::unavailable);
  }
  std::optional<std::string> reason;
};

const HelperIdentity owner(Uuid{}, Bytes(32, 7));
const HelperCanvasSize size{1280, 800, true};

// The client against small stand-ins for the agent and the probe. Each test ends with no child
// left to reap and no descriptor left open. The limits are short, but long enough for a stand-in
// that answers to do so on a busy machine.
class CanvasAgentClient : public testing::Test {
 protected:
  void TearDown() override {
    EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1) << "a child is left";
    EXPECT_EQ(openDescriptorCount(), descriptors_);
    std::filesystem::remove_all(folder_);
  }

  void programs(const std::string& agent, const std::string& probe = emptyProbe) {
    for (const auto& [name, script] :
         {std::pair{"VantileCanvasAgent", agent}, std::pair{"VantileDisplayProbe", probe}}) {
      std::ofstream(folder_ / name) << "#!/bin/sh\n" << script << "\n";
      std::filesystem::permissions(folder_ / name, std::filesystem::perms::owner_all);
    }
  }

  CanvasVirtualHardware::Created create() { return hardware_.create(owner, size); }

  AvailableDisplays system_;
  std::filesystem::path folder_ = [] {
    auto folder = std::filesystem::temp_directory_path() / ("agent-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    return folder;
  }();
  NativeCanvasVirtualHardware hardware_{system_, folder_,
                                        CanvasAgentLimits{.replyTimeout = 1.5s,
                                                          .readSlice = 0.05s,
                                                          .exitGrace = 0.2s,
                                                          .terminateGrace = 0.05s,
                                                          .probeTimeLimit = 1s,
                                                          .releaseWait = 1.5s,
                                                          .releasePollInterval = 0.05s}};

 private:
  std::size_t descriptors_ = openDescriptorCount();
};

TEST_F(CanvasAgentClient, CreatesReadsResizesAndReleases) {
  programs(faithfulAgent);
  auto created = create();
  EXPECT_EQ(created.state, (CanvasHardwareState{.displayUUID = std::string(uuid),
                                                .vncDisplayID = 79,
                                                .logicalWidth = 1280,
                                                .logicalHeight = 800,
                                                .pixelWidth = 2560,
                                                .pixelHeight = 1600,
                                                .hiDPI = true}));
  EXPECT_EQ(created.display->readState(), created.state);
  EXPECT_EQ(created.display->resize(size), created.state);
  created.display->release();
  EXPECT_ERROR(created.display->readState(), CanvasHardwareError::unavailable);
}

TEST_F(CanvasAgentClient, StartsNoAgentWhenCanvasesCannotBeMade) {
  system_.reason = "no spare output";
  programs("touch started");
  EXPECT_ERROR(create(), CanvasHardwareError::unavailable);
  EXPECT_FALSE(std::filesystem::exists(folder_ / "started"));
}

TEST_F(CanvasAgentClient, PassesOnAFailedLaunch) {
  EXPECT_THROW(create(), Error<ChildProcessError>);
}

TEST_F(CanvasAgentClient, TurnsEveryBrokenAgentIntoUnavailable) {
  const std::vector<std::pair<std::string, std::string>> agents{
      {"exits at once", "exit 4"},
      {"never answers", "exec sleep 30"},
      {"ignores being stopped", "trap '' TERM; exec sleep 30"},
      {"floods its pipe", "exec yes"},
      {"answers nonsense", "read line; echo nonsense; exec sleep 30"},
      {"answers with an array", "read line; echo '[]'; exec sleep 30"},
  };
  for (const auto& [behaviour, script] : agents) {
    programs(script);
    EXPECT_ERROR(create(), CanvasHardwareError::unavailable) << behaviour;
  }
}

TEST_F(CanvasAgentClient, ReportsTheAgentsRefusals) {
  programs("read line; echo '{\"ok\":false,\"code\":4}'; exit 5");
  EXPECT_ERROR(create(), CanvasHardwareError::busy);
  programs("read line; echo '{\"ok\":false,\"code\":2}'; exit 5");
  EXPECT_ERROR(create(), CanvasHardwareError::failed);
}

TEST_F(CanvasAgentClient, AssemblesAReplySplitOverReads) {
  const std::string half = state.substr(0, state.size() / 2);
  programs("while read line; do printf '%s' '" + half + "'; sleep 0.05; echo '" +
           state.substr(half.size()) + "'; done");
  EXPECT_EQ(create().state.vncDisplayID, 79U);
}

TEST_F(CanvasAgentClient, RefusesAReplyThatNamesAnotherDisplay) {
  std::string lower = state;
  const auto at = lower.find(uuid);
  for (std::size_t index = at; index < at + uuid.size(); ++index)
    lower[index] = static_cast<char>(std::tolower(lower[index]));
  programs("read line; echo '" + state + "'; read line; echo '" + state + "'; read line; echo '" +
           lower + "'; read line");
  auto created = create();
  EXPECT_ERROR(created.display->readState(), CanvasHardwareError::readbackMismatch);
}

TEST_F(CanvasAgentClient, AnAgentGoneBeforeAWriteIsUnavailableNotASignal) {
  programs("read line; echo '" + state + "'; read line; echo '" + state +
           "'; exec 0<&-; exec sleep 30");
  auto created = create();
  EXPECT_ERROR(created.display->resize(size), CanvasHardwareError::unavailable);
}

TEST_F(CanvasAgentClient, HearsOfAnAgentThatEndsBetweenRequestsAndOfNoneAfterARelease) {
  EpollMainQueue queue;
  NativeCanvasVirtualHardware watched(system_, folder_, CanvasAgentLimits{.exitGrace = 0.2s},
                                      &queue);
  const auto turnUntil = [&](const std::function<bool()>& done) {
    for (int turn = 0; turn < 20 && !done(); ++turn) queue.run(50ms);
    return done();
  };

  // Answers the create and the status that follows it, and then goes.
  programs("read line; echo '" + state + "'; read line; echo '" + state + "'");
  auto created = watched.create(owner, size);
  int lost = 0;
  created.display->whenLost([&] { ++lost; });
  EXPECT_TRUE(turnUntil([&] { return lost > 0; }));
  EXPECT_EQ(lost, 1);
  EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1) << "reaped as soon as it went";
  EXPECT_ERROR(created.display->readState(), CanvasHardwareError::unavailable);

  programs(faithfulAgent);
  auto kept = watched.create(owner, size);
  kept.display->whenLost([&] { ++lost; });
  EXPECT_EQ(kept.display->readState(), kept.state);
  kept.display->release();
  EXPECT_FALSE(turnUntil([&] { return lost > 1; }));
}

TEST_F(CanvasAgentClient, ReleaseWaitsForTheDisplayToGo) {
  for (const std::string& probe :
       {"printf '[{\"uuid\":\"" + std::string(uuid) + "\"}]'", std::string("exit 1"),
        std::string("exec sleep 30"), std::string("printf '{}'")}) {
    programs(faithfulAgent, probe);
    auto created = create();
    EXPECT_ERROR(created.display->release(), CanvasHardwareError::failed) << probe;
  }
  programs(faithfulAgent, "printf '[{\"uuid\":\"another\"}]'");
  create().display->release();
}

}  // namespace
}  // namespace zavo
