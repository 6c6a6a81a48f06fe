// The one canvas of the application and the peer that owns it. Control sessions hand it every
// canvas request with the identity of the peer that signed it. Every state it reports carries a
// generation, and only a peer that sends back the generation it last saw may change or close the
// canvas.
//
// Any thread: one lock serialises every call, and a call can block for well over ten seconds
// while the agent works.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

#include "core/requests/canvas.h"
#include "core/wire/identity.h"
#include "service/displays/canvas_hardware.h"

namespace zavo {

class MacCanvasController {
 public:
  explicit MacCanvasController(std::unique_ptr<CanvasVirtualHardware> hardware);

  HelperCanvasResponse handle(const HelperCanvasRequest& request, const HelperIdentity& peer);

  // When the application ends.
  void releaseOwnedCanvas();
  // When a device is no longer trusted. False when it owns no canvas.
  bool releaseCanvas(const HelperIdentity& owner);

 private:
  struct OwnedCanvas {
    HelperIdentity owner;
    std::unique_ptr<CanvasHardwareDisplay> display;
    HelperCanvasState state;
    // Tells this canvas from a later one.
    std::uint64_t number = 0;
  };

  HelperCanvasResponse handleStatus(const HelperIdentity& peer);
  HelperCanvasResponse handleConfigure(const HelperCanvasRequest& request,
                                       const HelperIdentity& peer);
  HelperCanvasResponse handleClose(const HelperCanvasRequest& request, const HelperIdentity& peer);
  HelperCanvasResponse create(const HelperCanvasSize& size, const HelperIdentity& peer);
  HelperCanvasResponse resize(const HelperCanvasSize& size);
  // Reads the canvas back and keeps what it finds. Answers for the caller unless the read succeeds
  // and `generation` names both what the peer was told and what is there now.
  std::optional<HelperCanvasResponse> refreshAgainst(const std::optional<std::string>& generation);
  HelperCanvasResponse recoverUnavailableOwner(std::exception_ptr failure);
  // Releases and forgets the canvas. Throws what the release throws, keeping the canvas.
  void forget();
  // When the display of canvas `number` has gone by itself.
  void forgetLost(std::uint64_t number);
  HelperCanvasState refreshedState();
  HelperCanvasState stateOf(const HelperIdentity& owner, const CanvasHardwareState& actual,
                            const HelperCanvasSize& size) const;

  std::unique_ptr<CanvasVirtualHardware> hardware_;
  std::mutex lock_;
  std::optional<OwnedCanvas> owned_;
  std::uint64_t ownershipEpoch_ = 0;
  std::uint64_t canvasCount_ = 0;
};

// The size a state describes, or `readbackMismatch` when it is no valid canvas.
HelperCanvasSize canvasSize(const CanvasHardwareState& state);

// Names one incarnation and shape of a canvas: 64 lower-case hexadecimal digits.
std::string canvasGeneration(const HelperIdentity& owner, const CanvasHardwareState& actual,
                             const HelperCanvasSize& size, std::uint64_t epoch);

}  // namespace zavo
