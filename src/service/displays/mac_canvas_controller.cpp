#include "service/displays/mac_canvas_controller.h"

#include <algorithm>
#include <cctype>

#include "core/wire/wire_formats.h"
#include "crypto/digest.h"

namespace zavo {
namespace {

HelperCanvasResponse respond(HelperCanvasStatus status,
                             std::optional<HelperCanvasState> state = std::nullopt) {
  return {.status = status, .state = std::move(state)};
}

HelperCanvasResponse responseFor(std::exception_ptr failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const Error<CanvasHardwareError>& error) {
    switch (error.code()) {
      case CanvasHardwareError::unavailable: return respond(HelperCanvasStatus::unavailable);
      case CanvasHardwareError::busy: return respond(HelperCanvasStatus::busy);
      case CanvasHardwareError::invalidGeometry:
      case CanvasHardwareError::readbackMismatch:
      case CanvasHardwareError::failed: break;
    }
  } catch (const std::exception&) {
  }
  return respond(HelperCanvasStatus::failed);
}

bool isUnavailable(std::exception_ptr failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const Error<CanvasHardwareError>& error) {
    return error.code() == CanvasHardwareError::unavailable;
  } catch (const std::exception&) {
    return false;
  }
}

std::string lowercase(std::string text) {
  std::ranges::transform(text, text.begin(), [](unsigned char character) {
    return static_cast<char>(std::tolower(character));
  });
  return text;
}

}  // namespace

HelperCanvasSize canvasSize(const CanvasHardwareState& state) {
  const HelperCanvasSize size{state.logicalWidth, state.logicalHeight, state.hiDPI};
  const std::int64_t scale = state.hiDPI ? 2 : 1;
  if (!size.isValid() || state.pixelWidth != size.width * scale ||
      state.pixelHeight != size.height * scale || state.vncDisplayID == 0 ||
      state.displayUUID.empty())
    throwError(CanvasHardwareError::readbackMismatch);
  return size;
}

std::string canvasGeneration(const HelperIdentity& owner, const CanvasHardwareState& actual,
                             const HelperCanvasSize& size, std::uint64_t epoch) {
  const std::string text =
      "ZavoMacHelper.CanvasState.v1|" + std::to_string(epoch) + "|" +
      owner.id().text(LetterCase::lower) + "|" + HelperWireFormats::base64(owner.publicKey()) +
      "|" + lowercase(actual.displayUUID) + "|" + std::to_string(actual.vncDisplayID) + "|" +
      std::to_string(size.width) + "|" + std::to_string(size.height) + "|" +
      (size.hiDPI ? "2x" : "1x") + "|" + std::to_string(actual.pixelWidth) + "|" +
      std::to_string(actual.pixelHeight);
  return hexText(sha256(asBytes(text)));
}

MacCanvasController::MacCanvasController(std::unique_ptr<CanvasVirtualHardware> hardware)
    : hardware_(std::move(hardware)) {}

HelperCanvasResponse MacCanvasController::handle(const HelperCanvasRequest& request,
                                                 const HelperIdentity& peer) {
  const std::lock_guard guard(lock_);
  if (request.version != HelperCanvasRequest::currentVersion)
    return respond(HelperCanvasStatus::failed);
  switch (request.operation) {
    case HelperCanvasRequest::Operation::status: return handleStatus(peer);
    case HelperCanvasRequest::Operation::configure: return handleConfigure(request, peer);
    case HelperCanvasRequest::Operation::close: return handleClose(request, peer);
  }
  return respond(HelperCanvasStatus::failed);
}

void MacCanvasController::releaseOwnedCanvas() {
  const std::lock_guard guard(lock_);
  if (!owned_) return;
  unlessItFails([&] {
    owned_->display->release();
    return true;
  });
  owned_.reset();
  ++ownershipEpoch_;
}

bool MacCanvasController::releaseCanvas(const HelperIdentity& owner) {
  const std::lock_guard guard(lock_);
  if (!owned_ || owned_->owner != owner) return false;
  unlessItFails([&] {
    owned_->display->release();
    return true;
  });
  owned_.reset();
  ++ownershipEpoch_;
  return true;
}

HelperCanvasState MacCanvasController::stateOf(const HelperIdentity& owner,
                                               const CanvasHardwareState& actual,
                                               const HelperCanvasSize& size) const {
  return HelperCanvasState{
      .displayID = actual.displayUUID,
      .vncDisplayID = actual.vncDisplayID,
      .generation = canvasGeneration(owner, actual, size, ownershipEpoch_),
      .size = size,
      .pixelWidth = actual.pixelWidth,
      .pixelHeight = actual.pixelHeight,
  };
}

HelperCanvasState MacCanvasController::refreshedState() {
  const CanvasHardwareState actual = owned_->display->readState();
  if (lowercase(actual.displayUUID) != lowercase(owned_->state.displayID))
    throwError(CanvasHardwareError::readbackMismatch);
  return stateOf(owned_->owner, actual, canvasSize(actual));
}

std::optional<HelperCanvasResponse> MacCanvasController::refreshAgainst(
    const std::optional<std::string>& generation) {
  HelperCanvasState refreshed;
  try {
    refreshed = refreshedState();
  } catch (const std::exception&) {
    return recoverUnavailableOwner(std::current_exception());
  }
  const bool agrees =
      generation && *generation == owned_->state.generation && *generation == refreshed.generation;
  owned_->state = std::move(refreshed);
  if (!agrees) return respond(HelperCanvasStatus::stale, owned_->state);
  return std::nullopt;
}

HelperCanvasResponse MacCanvasController::handleStatus(const HelperIdentity& peer) {
  if (!owned_) return respond(HelperCanvasStatus::closed);
  if (owned_->owner != peer) return respond(HelperCanvasStatus::busy);
  try {
    owned_->state = refreshedState();
    return respond(HelperCanvasStatus::ready, owned_->state);
  } catch (const std::exception&) {
    return recoverUnavailableOwner(std::current_exception());
  }
}

HelperCanvasResponse MacCanvasController::handleConfigure(const HelperCanvasRequest& request,
                                                          const HelperIdentity& peer) {
  if (!request.size || !request.size->isValid()) return respond(HelperCanvasStatus::failed);
  const HelperCanvasSize& size = *request.size;
  if (!owned_) {
    if (request.generation) return respond(HelperCanvasStatus::stale);
    return create(size, peer);
  }
  if (owned_->owner != peer) return respond(HelperCanvasStatus::busy);
  if (auto refused = refreshAgainst(request.generation)) return std::move(*refused);
  if (owned_->state.size == size) return respond(HelperCanvasStatus::ready, owned_->state);
  return resize(size);
}

HelperCanvasResponse MacCanvasController::create(const HelperCanvasSize& size,
                                                 const HelperIdentity& peer) {
  CanvasVirtualHardware::Created created;
  try {
    created = hardware_->create(peer, size);
  } catch (const std::exception&) {
    return responseFor(std::current_exception());
  }
  try {
    if (canvasSize(created.state) != size) throwError(CanvasHardwareError::readbackMismatch);
  } catch (const std::exception&) {
    const auto failure = std::current_exception();
    unlessItFails([&] {
      created.display->release();
      return true;
    });
    return responseFor(failure);
  }
  ++ownershipEpoch_;
  HelperCanvasState state = stateOf(peer, created.state, size);
  const std::uint64_t number = ++canvasCount_;
  owned_.emplace(OwnedCanvas{peer, std::move(created.display), state, number});
  owned_->display->whenLost([this, number] { forgetLost(number); });
  return respond(HelperCanvasStatus::ready, std::move(state));
}

void MacCanvasController::forgetLost(std::uint64_t number) {
  const std::lock_guard guard(lock_);
  if (!owned_ || owned_->number != number) return;
  // The release takes away what the agent left on the desktop; should it fail, the next request
  // finds the canvas unavailable and tries again.
  unlessItFails([&] {
    forget();
    return true;
  });
}

HelperCanvasResponse MacCanvasController::resize(const HelperCanvasSize& size) {
  try {
    const CanvasHardwareState actual = owned_->display->resize(size);
    if (canvasSize(actual) != size) throwError(CanvasHardwareError::readbackMismatch);
    ++ownershipEpoch_;
    owned_->state = stateOf(owned_->owner, actual, size);
    return respond(HelperCanvasStatus::ready, owned_->state);
  } catch (const std::exception&) {
    return recoverUnavailableOwner(std::current_exception());
  }
}

HelperCanvasResponse MacCanvasController::handleClose(const HelperCanvasRequest& request,
                                                      const HelperIdentity& peer) {
  if (!owned_) return respond(HelperCanvasStatus::closed);
  if (owned_->owner != peer) return respond(HelperCanvasStatus::busy);
  if (auto refused = refreshAgainst(request.generation)) return std::move(*refused);
  try {
    forget();
    return respond(HelperCanvasStatus::closed);
  } catch (const std::exception&) {
    return recoverUnavailableOwner(std::current_exception());
  }
}

void MacCanvasController::forget() {
  owned_->display->release();
  owned_.reset();
  ++ownershipEpoch_;
}

HelperCanvasResponse MacCanvasController::recoverUnavailableOwner(std::exception_ptr failure) {
  if (!owned_ || !isUnavailable(failure)) return responseFor(failure);
  try {
    forget();
    return respond(HelperCanvasStatus::closed);
  } catch (const std::exception&) {
    return responseFor(std::current_exception());
  }
}

}  // namespace zavo
