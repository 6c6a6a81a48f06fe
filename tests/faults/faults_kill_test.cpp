// Killing the helper, or its canvas agent, at the moments that matter: what it stored and what it
// reported saved survive, what it had not finished leaves nothing, and a device paired before is
// served by the next helper.
#include <signal.h>

#include <fstream>
#include <string_view>

#include "core/requests/canvas.h"
#include "crypto/random.h"
#include "faults/fault_rig.h"
#include "support/system.h"

namespace zavo {
namespace {

namespace fs = std::filesystem;

HelperCanvasResponse askCanvas(RawPeer& phone, Device& device, const HelperCanvasRequest& request) {
  const auto response =
      answer<HelperCanvasResponse>(ask(phone, device, HelperMessageType::canvasRequest, request));
  EXPECT_TRUE(response);
  return response.value_or(HelperCanvasResponse{.status = HelperCanvasStatus::failed});
}

// Makes a canvas and closes it again, as a device that is served would.
void expectCanvasServed(RawPeer& phone, Device& device);

const HelperCanvasRequest canvasOfSize{.operation = HelperCanvasRequest::Operation::configure,
                                       .size = HelperCanvasSize{.width = 1'280, .height = 800}};

void expectCanvasServed(RawPeer& phone, Device& device) {
  const auto made = askCanvas(phone, device, canvasOfSize);
  ASSERT_EQ(made.status, HelperCanvasStatus::ready);
  ASSERT_TRUE(made.state);
  EXPECT_EQ(askCanvas(phone, device,
                      {.operation = HelperCanvasRequest::Operation::close,
                       .generation = made.state->generation})
                .status,
            HelperCanvasStatus::closed);
}

using HelperKilled = HelperFaults;
using CanvasHolderKilled = PairedHelperFaults;

TEST_F(HelperKilled, DuringAnUploadKeepsTheSavedFileAndLeavesNoPartOfTheOther) {
  const fs::path folder = scratch / "received";
  fs::create_directories(folder);
  restartReceivingInto(folder);

  Device device;
  RawPeer phone = pairedPhone(device);
  ASSERT_FALSE(HasFatalFailure());
  const auto helper = helperOf(phone, device);
  ASSERT_TRUE(helper);
  const Bytes saved = randomBytes(300'000);
  const auto done = upload(phone, device, "saved.bin", saved);
  ASSERT_FALSE(done.failure) << rawValue(*done.failure);
  ASSERT_EQ(done.savedName, "saved.bin");

  const Uuid transfer = randomUuid();
  ASSERT_FALSE(uploadStep(phone, device,
                          {.operation = FileTransferOperation::begin,
                           .transferID = transfer,
                           .name = "cut.bin",
                           .size = 3 * FileTransferLimits::chunkBytes})
                   .failure);
  ASSERT_FALSE(uploadStep(phone, device,
                          {.operation = FileTransferOperation::chunk,
                           .transferID = transfer,
                           .offset = 0,
                           .bytes = randomBytes(FileTransferLimits::chunkBytes)})
                   .failure);
  killHelper();
  // What it was staging is still there,
  ASSERT_EQ(everythingIn(folder).size(), 3u) << testing::PrintToString(everythingIn(folder));

  startHelper();
  // and the next helper clears what the last one was staging as soon as it has the folder.
  EXPECT_TRUE(eventually([&] { return everythingIn(folder).size() <= 2; }))
      << testing::PrintToString(everythingIn(folder));
  RawPeer again = connectedPhone();
  ASSERT_TRUE(resume(again, device));
  EXPECT_EQ(helperOf(again, device), helper);
  EXPECT_EQ(contentsOf(folder / "saved.bin"), saved);
  for (const auto& name : everythingIn(folder))
    EXPECT_TRUE(name == "saved.bin" || name == ".Tessavar-Incoming-v1") << name;
  // And the folder still takes files.
  EXPECT_FALSE(upload(again, device, "after.bin", saved).failure);
  EXPECT_EQ(contentsOf(folder / "after.bin"), saved);
}

TEST_F(HelperKilled, DuringAPairingPairsNothingAndKeepsTheDevicesBefore) {
  Device paired(1);
  RawPeer first = pairedPhone(paired);
  ASSERT_FALSE(HasFatalFailure());
  const auto helper = helperOf(first, paired);
  ASSERT_TRUE(helper);

  // The second device has its challenge, and the owner has not yet approved it.
  Device halfway(2);
  RawPeer second = connectedPhone();
  requestPairing(second, halfway, /*leaveGuide=*/false);
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_TRUE(second.send(sample::frameOf({halfway.sign(HelperMessageType::pairingConfirm)})));
  killHelper();

  startHelper();
  RawPeer again = connectedPhone();
  ASSERT_TRUE(resume(again, paired));
  EXPECT_EQ(helperOf(again, paired), helper);
  RawPeer stranger = connectedPhone();
  EXPECT_FALSE(resume(stranger, halfway));
}

TEST_F(CanvasHolderKilled, WhileItHoldsACanvasLeavesNoDisplayAndNoAgent) {
  const auto made = askCanvas(*phone, device, canvasOfSize);
  ASSERT_EQ(made.status, HelperCanvasStatus::ready);
  ASSERT_EQ(processesRunning("VantileCanvasAgent").size(), 1u);
  ASSERT_TRUE(activeMonitors().starts_with("Monitors: 2")) << activeMonitors();
  killHelper();

  // The agent reads the end of its input and goes, taking its display with it; the canvas is gone
  // for whoever looks at the screen next.
  EXPECT_TRUE(eventually([] { return processesRunning("VantileCanvasAgent").empty(); }));
  startHelper();
  RawPeer again = connectedPhone();
  ASSERT_TRUE(resume(again, device));
  EXPECT_EQ(askCanvas(again, device, {.operation = HelperCanvasRequest::Operation::status}).status,
            HelperCanvasStatus::closed);
  expectCanvasServed(again, device);
}

// The helper's children that are canvas agents, reaped or not.
std::size_t agentsOf(pid_t helper) {
  std::size_t count = 0;
  for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(helper) + "/task")) {
    std::ifstream list(task.path() / "children");
    for (pid_t child; list >> child;) {
      std::ifstream comm("/proc/" + std::to_string(child) + "/comm");
      std::string name;
      std::getline(comm, name);
      // The kernel keeps 15 characters of the name.
      if (std::string_view("VantileCanvasAgent").starts_with(name) && !name.empty()) ++count;
    }
  }
  return count;
}

TEST_F(CanvasHolderKilled, ItsCanvasAgentAloneAndServesTheNextCanvas) {
  const std::string monitors = activeMonitors();
  const auto made = askCanvas(*phone, device, canvasOfSize);
  ASSERT_EQ(made.status, HelperCanvasStatus::ready);
  const auto agents = processesRunning("VantileCanvasAgent");
  ASSERT_EQ(agents.size(), 1u);
  ASSERT_EQ(kill(*agents.begin(), SIGKILL), 0);

  // With no request, and no one who lists the displays, the helper reaps the agent and takes the
  // canvas away.
  EXPECT_TRUE(eventually([&] { return agentsOf(helperPid()) == 0; })) << "no zombie";
  EXPECT_TRUE(eventually([&] { return activeMonitors() == monitors; })) << activeMonitors();

  // The device learns that its canvas is gone, and may make another.
  const auto after =
      askCanvas(*phone, device, {.operation = HelperCanvasRequest::Operation::status});
  EXPECT_EQ(after.status, HelperCanvasStatus::closed);
  EXPECT_FALSE(after.state);
  expectCanvasServed(*phone, device);
  EXPECT_TRUE(eventually([] { return processesRunning("VantileCanvasAgent").empty(); }));
}

}  // namespace
}  // namespace zavo
