#include "service/displays/mac_canvas_controller.h"

#include <gtest/gtest.h>

#include <deque>

namespace zavo {
namespace {

using Status = HelperCanvasStatus;
using Operation = HelperCanvasRequest::Operation;

CanvasHardwareState hardwareState(const HelperCanvasSize& size, std::string uuid = "AB-1") {
  const std::int64_t scale = size.hiDPI ? 2 : 1;
  return {.displayUUID = std::move(uuid),
          .vncDisplayID = 5,
          .logicalWidth = size.width,
          .logicalHeight = size.height,
          .pixelWidth = size.width * scale,
          .pixelHeight = size.height * scale,
          .hiDPI = size.hiDPI};
}

// What the fake canvases were asked, and what they will answer next.
struct Script {
  std::vector<std::string> calls;
  // Thrown by the next call, then cleared.
  std::optional<CanvasHardwareError> failNext;
  std::optional<CanvasHardwareState> readBack;
  CanvasHardwareState current;

  // Only this call fails, when set.
  std::string failing;

  void check(std::string call) {
    calls.push_back(call);
    if (!failNext || (!failing.empty() && failing != call)) return;
    throwError(*std::exchange(failNext, std::nullopt));
  }
};

struct FakeDisplay : CanvasHardwareDisplay {
  explicit FakeDisplay(Script& script) : script(script) {}
  CanvasHardwareState readState() override {
    script.check("read");
    return script.readBack.value_or(script.current);
  }
  CanvasHardwareState resize(const HelperCanvasSize& size) override {
    script.check("resize");
    return script.current = hardwareState(size, script.current.displayUUID);
  }
  void release() override { script.check("release"); }
  Script& script;
};

struct FakeHardware : CanvasVirtualHardware {
  explicit FakeHardware(Script& script) : script(script) {}
  Created create(const HelperIdentity&, const HelperCanvasSize& size) override {
    script.check("create");
    script.current = hardwareState(size);
    return {std::make_unique<FakeDisplay>(script), script.current};
  }
  Script& script;
};

const HelperIdentity owner(Uuid{.bytes = {1}}, Bytes(32, 1));
const HelperIdentity other(Uuid{.bytes = {2}}, Bytes(32, 2));
// The same id with another key is another peer.
const HelperIdentity impostor(Uuid{.bytes = {1}}, Bytes(32, 3));
const HelperCanvasSize small{1280, 800, false};
const HelperCanvasSize large{1600, 900, true};

HelperCanvasRequest request(Operation operation, std::optional<std::string> generation = {},
                            std::optional<HelperCanvasSize> size = {}) {
  return {.operation = operation, .generation = std::move(generation), .size = size};
}

class CanvasController : public testing::Test {
 protected:
  HelperCanvasResponse configure(const HelperCanvasSize& size,
                                 std::optional<std::string> generation = {},
                                 const HelperIdentity& peer = owner) {
    return controller.handle(request(Operation::configure, std::move(generation), size), peer);
  }
  std::string createdGeneration() {
    const auto response = configure(small);
    EXPECT_EQ(response.status, Status::ready);
    return response.state ? response.state->generation : "";
  }

  Script script;
  MacCanvasController controller{std::make_unique<FakeHardware>(script)};
};

TEST_F(CanvasController, CreatesACanvasForTheFirstPeerThatAsks) {
  EXPECT_EQ(controller.handle(request(Operation::status), owner).status, Status::closed);
  const auto response = configure(small);
  ASSERT_EQ(response.status, Status::ready);
  EXPECT_EQ(response.state->displayID, "AB-1");
  EXPECT_EQ(response.state->vncDisplayID, 5U);
  EXPECT_EQ(response.state->size, small);
  EXPECT_EQ(response.state->generation.size(), 64U);
  EXPECT_EQ(response.state->generation.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_EQ(controller.handle(request(Operation::status), owner), response);
}

TEST_F(CanvasController, RefusesWhatItCannotServe) {
  HelperCanvasRequest future = request(Operation::configure, {}, small);
  future.version = 2;
  EXPECT_EQ(controller.handle(future, owner), (HelperCanvasResponse{Status::failed, {}}));
  EXPECT_EQ(configure({1001, 800, false}).status, Status::failed);
  EXPECT_EQ(controller.handle(request(Operation::configure), owner).status, Status::failed);
  EXPECT_EQ(configure(small, "0000").status, Status::stale);
  EXPECT_FALSE(configure(small, "0000").state);
  EXPECT_TRUE(script.calls.empty());
}

TEST_F(CanvasController, LetsOnlyTheOwnerTouchTheCanvas) {
  const std::string generation = createdGeneration();
  script.calls.clear();
  for (const HelperIdentity& peer : {other, impostor}) {
    EXPECT_EQ(controller.handle(request(Operation::status), peer).status, Status::busy);
    EXPECT_EQ(configure(large, generation, peer).status, Status::busy);
    EXPECT_EQ(controller.handle(request(Operation::close, generation), peer).status, Status::busy);
  }
  EXPECT_TRUE(script.calls.empty()) << "the owner's canvas is not read";
  EXPECT_FALSE(controller.releaseCanvas(other));
}

TEST_F(CanvasController, ChangesOnlyTheCanvasThatThePeerLastSaw) {
  const std::string first = createdGeneration();
  script.calls.clear();
  EXPECT_EQ(configure(small, first).state->generation, first) << "nothing to change";
  EXPECT_EQ(script.calls, std::vector<std::string>{"read"});

  const auto resized = configure(large, first);
  ASSERT_EQ(resized.status, Status::ready);
  EXPECT_EQ(resized.state->size, large);
  EXPECT_NE(resized.state->generation, first);

  const auto stale = configure(small, first);
  EXPECT_EQ(stale.status, Status::stale);
  EXPECT_EQ(stale.state, resized.state);
  EXPECT_EQ(configure(small).status, Status::stale);
  EXPECT_EQ(configure(small, resized.state->generation).status, Status::ready);
}

TEST_F(CanvasController, GivesEveryNewCanvasANewGeneration) {
  const std::string first = createdGeneration();
  EXPECT_EQ(controller.handle(request(Operation::close), owner).status, Status::stale);
  EXPECT_EQ(controller.handle(request(Operation::close, first), owner),
            (HelperCanvasResponse{Status::closed, {}}));
  EXPECT_EQ(controller.handle(request(Operation::status), owner).status, Status::closed);
  EXPECT_NE(createdGeneration(), first);
}

TEST_F(CanvasController, ForgetsACanvasWhoseAgentHasGone) {
  const std::string first = createdGeneration();
  script.failNext = CanvasHardwareError::unavailable;
  EXPECT_EQ(controller.handle(request(Operation::status), owner),
            (HelperCanvasResponse{Status::closed, {}}));
  EXPECT_EQ(script.calls.back(), "release");
  EXPECT_EQ(configure(small, first).status, Status::stale);
  EXPECT_NE(createdGeneration(), first);
}

TEST_F(CanvasController, KeepsTheCanvasWhenOnlyTheReadBackIsWrong) {
  const std::string first = createdGeneration();
  for (const CanvasHardwareState& wrong :
       {hardwareState(small, "CD-2"), hardwareState({1001, 800, false})}) {
    script.readBack = wrong;
    EXPECT_EQ(controller.handle(request(Operation::status), owner),
              (HelperCanvasResponse{Status::failed, {}}));
  }
  script.readBack = hardwareState(small, "ab-1");
  EXPECT_EQ(controller.handle(request(Operation::status), owner).status, Status::ready)
      << "the UUID's letter case does not matter here";
  script.readBack.reset();
  script.failNext = CanvasHardwareError::failed;
  EXPECT_EQ(configure(large, first).status, Status::failed);
  EXPECT_EQ(configure(small, first).status, Status::ready) << "nothing was forgotten";
}

TEST_F(CanvasController, MapsTheHardwaresFailuresOnCreate) {
  for (const auto& [failure, status] :
       {std::pair{CanvasHardwareError::busy, Status::busy},
        std::pair{CanvasHardwareError::unavailable, Status::unavailable},
        std::pair{CanvasHardwareError::readbackMismatch, Status::failed}}) {
    script.failNext = failure;
    EXPECT_EQ(configure(small), (HelperCanvasResponse{status, {}}));
  }
}

TEST_F(CanvasController, AFailedResizeLeavesTheCanvasAsItWas) {
  const std::string first = createdGeneration();
  script.failing = "resize";
  script.failNext = CanvasHardwareError::failed;
  EXPECT_EQ(configure(large, first), (HelperCanvasResponse{Status::failed, {}}));
  EXPECT_EQ(configure(small, first).state->generation, first);

  script.failNext = CanvasHardwareError::unavailable;
  EXPECT_EQ(configure(large, first), (HelperCanvasResponse{Status::closed, {}}));
  EXPECT_EQ(script.calls.back(), "release");
}

TEST_F(CanvasController, ReleasesTheCanvasOfAnOwnerThatIsNoLongerTrusted) {
  createdGeneration();
  EXPECT_TRUE(controller.releaseCanvas(owner));
  EXPECT_EQ(script.calls.back(), "release");
  EXPECT_FALSE(controller.releaseCanvas(owner));
  EXPECT_EQ(controller.handle(request(Operation::status), owner).status, Status::closed);
  EXPECT_EQ(configure(small, {}, other).status, Status::ready);
  controller.releaseOwnedCanvas();
  EXPECT_EQ(controller.handle(request(Operation::status), other).status, Status::closed);
}

}  // namespace
}  // namespace zavo
