#include "canvas/vantile_virtual_display.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <thread>

#include "canvas/own_display_identity.h"

namespace zavo {

using Code = VantileVirtualDisplayError::Code;
using Listing = std::vector<DisplaySnapshot>;

struct VantileVirtualDisplay::Slot {
  std::mutex lock;
  std::weak_ptr<VantileVirtualDisplay> live;
};

std::string describe(const VantileVirtualDisplayError& error) {
  return error.description.empty() ? "Virtual display error" : error.description;
}

void throwError(VantileVirtualDisplayError::Code code, std::string description) {
  throw Error<VantileVirtualDisplayError>({code, std::move(description)});
}

namespace {

constexpr std::uint32_t minimumSide = 320;
constexpr std::uint32_t maximumSide = 2'560;
constexpr std::uint32_t maximumBackingSide = 4'096;
constexpr double minimumAspect = 0.4;
constexpr double maximumAspect = 3.0;
constexpr Seconds settleTime = 3s;
constexpr int settleRounds = 20;
constexpr auto settlePause = std::chrono::milliseconds(30);
// The density that the canvas claims, whatever its size, so that its size in millimetres follows
// its pixels.
constexpr double canvasPixelsPerInch = 160;

// A desktop of one display with these numbers is a headless machine's placeholder.
constexpr std::uint32_t fourCharacterCode(const char (&letters)[5]) {
  return static_cast<std::uint32_t>(letters[0]) << 24 |
         static_cast<std::uint32_t>(letters[1]) << 16 |
         static_cast<std::uint32_t>(letters[2]) << 8 | static_cast<std::uint32_t>(letters[3]);
}
constexpr std::uint32_t placeholderVendor = fourCharacterCode("unkn");
constexpr std::uint32_t placeholderProduct = fourCharacterCode("virt");

struct Rectangle {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
};

void checkGeometry(std::uint32_t width, std::uint32_t height, bool hiDPI) {
  if (width < minimumSide || width > maximumSide || height < minimumSide || height > maximumSide ||
      width % 2 != 0 || height % 2 != 0)
    throwError(Code::geometry, "The virtual canvas geometry is outside the supported bounds");
  const double aspect = static_cast<double>(width) / height;
  if (aspect < minimumAspect || aspect > maximumAspect)
    throwError(Code::geometry, "The virtual canvas aspect ratio is outside the supported bounds");
  if ((std::uint64_t{width} << hiDPI) > maximumBackingSide ||
      (std::uint64_t{height} << hiDPI) > maximumBackingSide)
    throwError(Code::geometry, "The virtual canvas backing size exceeds 4096 pixels");
}

const DisplaySnapshot* entryOf(const Listing& listing, std::uint32_t displayID) {
  const auto found = std::ranges::find(listing, displayID, &DisplaySnapshot::displayID);
  return found == listing.end() ? nullptr : &*found;
}

struct Observed {
  VantileVirtualDisplayState state;
  bool mirrors = false;
};

Observed readDisplay(const DisplayProbe& probe, std::uint32_t displayID) {
  const auto listing = probe.list();
  const DisplaySnapshot* entry = listing ? entryOf(*listing, displayID) : nullptr;
  if (!entry) throwError(Code::readback, "Fresh display mode readback unavailable");
  return {.state = {.displayID = entry->displayID,
                    .displayUUID = entry->uuid,
                    .logicalWidth = entry->width,
                    .logicalHeight = entry->height,
                    .pixelWidth = entry->pixelWidth,
                    .pixelHeight = entry->pixelHeight,
                    .hiDPI = entry->width < entry->pixelWidth || entry->height < entry->pixelHeight,
                    .refreshRate = entry->refreshRate},
          .mirrors = entry->mirrorOf != 0};
}

bool stateMatches(const VantileVirtualDisplayState& state, std::uint32_t width,
                  std::uint32_t height, bool hiDPI) {
  return state.logicalWidth == width && state.logicalHeight == height &&
         state.pixelWidth == (std::uint64_t{width} << hiDPI) &&
         state.pixelHeight == (std::uint64_t{height} << hiDPI) && state.hiDPI == hiDPI &&
         !state.displayUUID.empty() && state.displayID != 0;
}

bool isOwn(const DisplaySnapshot& entry) {
  return entry.vendor == OwnDisplayIdentity::vendor && entry.product == OwnDisplayIdentity::product;
}

bool ownIdentityMatches(const DisplayProbe& probe, std::uint32_t displayID) {
  const auto listing = probe.list();
  const DisplaySnapshot* entry = listing ? entryOf(*listing, displayID) : nullptr;
  return entry && isOwn(*entry) && entry->serial == OwnDisplayIdentity::serial(getuid());
}

// A listing that fails counts as one that shows a display: better no canvas than two.
bool displayObjectIsOnline(const DisplayProbe& probe) {
  const auto listing = probe.list();
  return !listing || std::ranges::any_of(*listing, isOwn);
}

void uniteDesktop(const Listing& listing, const std::set<std::string>& skipped,
                  Rectangle& desktop) {
  std::optional<Rectangle> united;
  for (const DisplaySnapshot& entry : listing) {
    if (entry.active == 0 || skipped.contains(entry.uuid) || entry.boundsWidth <= 0 ||
        entry.boundsHeight <= 0)
      continue;
    const Rectangle bounds{entry.boundsX, entry.boundsY, entry.boundsWidth, entry.boundsHeight};
    if (!united) {
      united = bounds;
      continue;
    }
    const double left = std::min(united->x, bounds.x);
    const double top = std::min(united->y, bounds.y);
    const double right = std::max(united->x + united->width, bounds.x + bounds.width);
    const double bottom = std::max(united->y + united->height, bounds.y + bounds.height);
    united = Rectangle{left, top, right - left, bottom - top};
  }
  if (united && united->width > 0 && united->height > 0) desktop = *united;
}

void placeDisplay(Displays& displays, std::uint32_t displayID, std::int32_t x, std::int32_t y) {
  try {
    displays.setOrigin(displayID, x, y);
  } catch (const Error<DisplaysError>& error) {
    if (error.code() == DisplaysError::unavailable)
      throwError(Code::placement, "Could not begin a session display configuration");
    throwError(Code::placement, "Could not place the Vantile display");
  }
  std::vector<OnlineDisplay> online;
  try {
    online = displays.online();
  } catch (const Error<DisplaysError>&) {
  }
  const auto found = std::ranges::find(online, displayID, &OnlineDisplay::id);
  if (found == online.end() || std::lround(found->bounds.x) != x ||
      std::lround(found->bounds.y) != y)
    throwError(Code::placement, "The Vantile display origin did not take effect");
}

// False, with no reason, when either listing is missing.
bool verifyOthersUnchanged(const DisplayProbe& probe, const std::optional<Listing>& before,
                           const std::set<std::string>& skipped) {
  const auto now = probe.list();
  if (!before || !now) return false;
  for (const DisplaySnapshot& earlier : *before) {
    if (skipped.contains(earlier.uuid)) continue;
    const auto found = std::ranges::find(*now, earlier.uuid, &DisplaySnapshot::uuid);
    if (found == now->end())
      throwError(Code::otherDisplayChanged, "An existing display disappeared");
    const auto shape = [](const DisplaySnapshot& entry) {
      return std::tuple{entry.width,        entry.height,  entry.pixelWidth, entry.pixelHeight,
                        entry.refreshRate,  entry.boundsX, entry.boundsY,    entry.boundsWidth,
                        entry.boundsHeight, entry.main,    entry.mirrorOf};
    };
    if (shape(*found) != shape(earlier))
      throwError(Code::otherDisplayChanged, "An existing display changed");
  }
  return true;
}

void applySettings(VirtualDisplay& display, const DisplayProbe& probe, std::uint32_t width,
                   std::uint32_t height, bool hiDPI) {
  try {
    try {
      display.apply({.width = width, .height = height, .hiDPI = hiDPI, .refreshRate = 60});
    } catch (const Error<VirtualDisplayError>&) {
      throwError(Code::settings, "The system rejected the virtual display settings");
    }
    const std::uint32_t displayID = display.displayID();
    const Uptime deadline = currentUptime() + settleTime;
    for (int round = 0; round < settleRounds && currentUptime() < deadline; ++round) {
      (void)probe.switchMode(displayID, width, height, hiDPI);
      if (const auto listing = probe.list()) {
        const DisplaySnapshot* entry = entryOf(*listing, displayID);
        if (entry && entry->width == width && entry->height == height &&
            entry->pixelWidth == (std::uint64_t{width} << hiDPI) &&
            entry->pixelHeight == (std::uint64_t{height} << hiDPI))
          return;
      }
      std::this_thread::sleep_for(settlePause);
    }
    throwError(Code::readback, "Requested mode was not observed");
  } catch (const Error<VantileVirtualDisplayError>&) {
    throw;
  } catch (const std::exception&) {
    throwError(Code::settings, "The virtual display settings interface raised an exception");
  }
}

std::optional<Rectangle> boundsOf(Displays& displays, std::uint32_t displayID) {
  try {
    const auto online = displays.online();
    const auto found = std::ranges::find(online, displayID, &OnlineDisplay::id);
    if (found != online.end())
      return Rectangle{found->bounds.x, found->bounds.y, found->bounds.width, found->bounds.height};
  } catch (const Error<DisplaysError>&) {
  }
  return std::nullopt;
}

}  // namespace

VantileVirtualDisplayLibrary::VantileVirtualDisplayLibrary(VirtualDisplays& system,
                                                           Displays& displays, DisplayProbe probe)
    : system_(system),
      displays_(displays),
      probe_(std::move(probe)),
      slot_(std::make_shared<VantileVirtualDisplay::Slot>()) {}

bool VantileVirtualDisplayLibrary::nativeInterfaceAvailable(VirtualDisplays& system,
                                                            std::string* reason) {
  try {
    const auto unavailable = system.unavailableReason();
    if (unavailable && reason) *reason = *unavailable;
    return !unavailable;
  } catch (const std::exception&) {
    if (reason) *reason = "The native interface check raised an exception";
    return false;
  }
}

std::shared_ptr<VantileVirtualDisplay> VantileVirtualDisplayLibrary::create(const Uuid& ownerID,
                                                                            ByteView ownerPublicKey,
                                                                            std::uint32_t width,
                                                                            std::uint32_t height,
                                                                            bool hiDPI) {
  checkGeometry(width, height, hiDPI);
  std::string reason;
  if (!nativeInterfaceAvailable(system_, &reason))
    throwError(Code::notOwned,
               reason.empty() ? "The private virtual display interface is unavailable" : reason);
  const std::lock_guard guard(slot_->lock);
  return createLocked(ownerID, ownerPublicKey, width, height, hiDPI);
}

std::shared_ptr<VantileVirtualDisplay> VantileVirtualDisplayLibrary::createLocked(
    const Uuid& ownerID, ByteView ownerPublicKey, std::uint32_t width, std::uint32_t height,
    bool hiDPI) {
  std::shared_ptr<VantileVirtualDisplay> instance;
  Rectangle desktop;
  std::optional<Listing> before;
  try {
    if (!slot_->live.expired() || displayObjectIsOnline(probe_))
      throwError(Code::alreadyExists,
                 "A Vantile virtual display already exists and is never adopted");
    before = probe_.list();
    if (!before) throwError(Code::readback, "Could not read the current displays");
    const bool placeholderOnly =
        before->size() == 1 && before->front().vendor == placeholderVendor &&
        before->front().product == placeholderProduct && before->front().serial == 0;
    if (!placeholderOnly) uniteDesktop(*before, {}, desktop);
    instance.reset(new VantileVirtualDisplay(slot_, *this, ownerID, toBytes(ownerPublicKey)));
  } catch (const Error<VantileVirtualDisplayError>&) {
    throw;
  } catch (const std::exception&) {
    throwError(Code::unexpected, "The virtual display creation raised an exception");
  }

  // From here on a failure takes the new display away again. That never touches the slot, whose
  // lock this thread holds.
  try {
    std::unique_ptr<VirtualDisplay> display;
    try {
      display = system_.create({.name = OwnDisplayIdentity::displayName,
                                .vendor = OwnDisplayIdentity::vendor,
                                .product = OwnDisplayIdentity::product,
                                .serial = OwnDisplayIdentity::serial(getuid()),
                                .pixelsPerInch = canvasPixelsPerInch});
    } catch (const Error<VirtualDisplayError>&) {
    }
    if (!display || display->displayID() == 0)
      throwError(Code::rejected, "The system rejected the Vantile virtual display");
    VirtualDisplay& shown = *display;
    instance->display_ = std::move(display);
    instance->displayID_ = shown.displayID();
    applySettings(shown, probe_, width, height, hiDPI);

    const Observed first = readDisplay(probe_, instance->displayID_);
    if (!stateMatches(first.state, width, height, hiDPI))
      throwError(Code::readback, "The created mode does not match the requested geometry");
    if (!ownIdentityMatches(probe_, instance->displayID_))
      throwError(Code::readback, "The created display identity does not match the Vantile canvas");

    placeDisplay(displays_, instance->displayID_,
                 static_cast<std::int32_t>(std::lround(desktop.x + desktop.width)),
                 static_cast<std::int32_t>(std::lround(desktop.y)));
    if (!verifyOthersUnchanged(probe_, before, {first.state.displayUUID}))
      throwError(Code::unexplained, "");

    const Observed last = readDisplay(probe_, instance->displayID_);
    if (!stateMatches(last.state, width, height, hiDPI) ||
        last.state.displayUUID != first.state.displayUUID || last.mirrors)
      throwError(Code::readback, "The placed display state is not internally consistent");

    instance->displayUUID_ = last.state.displayUUID;
    instance->logicalWidth_ = last.state.logicalWidth;
    instance->logicalHeight_ = last.state.logicalHeight;
    instance->pixelWidth_ = last.state.pixelWidth;
    instance->pixelHeight_ = last.state.pixelHeight;
    instance->hiDPI_ = last.state.hiDPI;
    slot_->live = instance;
    return instance;
  } catch (const Error<VantileVirtualDisplayError>&) {
    instance->dropDisplay();
    throw;
  } catch (const std::exception&) {
    instance->dropDisplay();
    throwError(Code::rejected, "The virtual display interface raised an exception");
  }
}

VantileVirtualDisplay::VantileVirtualDisplay(std::shared_ptr<Slot> slot,
                                             const VantileVirtualDisplayLibrary& library,
                                             Uuid ownerID, Bytes ownerPublicKey)
    : slot_(std::move(slot)),
      library_(library),
      ownerID_(ownerID),
      ownerPublicKey_(std::move(ownerPublicKey)) {}

void VantileVirtualDisplay::dropDisplay() {
  const std::lock_guard guard(lock_);
  if (released_) return;
  released_ = true;
  display_.reset();
  displayID_ = 0;
  displayUUID_.clear();
}

void VantileVirtualDisplay::releaseDisplay() {
  {
    const std::lock_guard guard(lock_);
    if (released_) return;
  }
  dropDisplay();
  // Taken only after the display's own lock has been let go.
  const std::lock_guard guard(slot_->lock);
  const auto live = slot_->live.lock();
  if (!live || live.get() == this) slot_->live.reset();
}

void VantileVirtualDisplay::resize(std::uint32_t width, std::uint32_t height, bool hiDPI) {
  checkGeometry(width, height, hiDPI);
  const std::lock_guard guard(lock_);
  if (released_ || !display_ || displayID_ == 0)
    throwError(Code::notOwned, "The Vantile display is not owned by this process");
  const DisplayProbe& probe = library_.probe_;
  try {
    const Observed old = readDisplay(probe, displayID_);
    const std::optional<Rectangle> origin = boundsOf(library_.displays_, displayID_);
    const std::optional<Listing> before = probe.list();
    if (!origin || !before) throwError(Code::readback, "Could not read the current displays");
    const auto oldX = static_cast<std::int32_t>(std::lround(origin->x));
    const auto oldY = static_cast<std::int32_t>(std::lround(origin->y));

    // Whatever fails once the new settings may have taken effect puts the old ones back.
    const auto rollBack = [&] {
      try {
        applySettings(*display_, probe, old.state.logicalWidth, old.state.logicalHeight,
                      old.state.hiDPI);
        placeDisplay(library_.displays_, displayID_, oldX, oldY);
      } catch (const std::exception&) {
      }
    };
    try {
      applySettings(*display_, probe, width, height, hiDPI);
      if (display_->displayID() != 0) displayID_ = display_->displayID();
      const Observed resized = readDisplay(probe, displayID_);
      if (!stateMatches(resized.state, width, height, hiDPI))
        throwError(Code::readback, "The resized mode does not match the requested geometry");
      if (!ownIdentityMatches(probe, displayID_))
        throwError(Code::readback,
                   "The resized display identity does not match the Vantile canvas");
      placeDisplay(library_.displays_, displayID_, oldX, oldY);
      if (!verifyOthersUnchanged(probe, before, {old.state.displayUUID, resized.state.displayUUID}))
        throwError(Code::unexplained, "");
      const Observed last = readDisplay(probe, displayID_);
      if (!stateMatches(last.state, width, height, hiDPI) ||
          last.state.displayUUID != resized.state.displayUUID || last.mirrors)
        throwError(Code::readback, "The resized display state is not internally consistent");
      displayUUID_ = last.state.displayUUID;
      logicalWidth_ = last.state.logicalWidth;
      logicalHeight_ = last.state.logicalHeight;
      pixelWidth_ = last.state.pixelWidth;
      pixelHeight_ = last.state.pixelHeight;
      hiDPI_ = last.state.hiDPI;
    } catch (const Error<VantileVirtualDisplayError>&) {
      rollBack();
      throw;
    }
  } catch (const Error<VantileVirtualDisplayError>&) {
    throw;
  } catch (const std::exception&) {
    throwError(Code::unexpected, "The virtual display resize raised an exception");
  }
}

std::uint32_t VantileVirtualDisplay::displayID() {
  const std::lock_guard guard(lock_);
  return displayID_;
}

VantileVirtualDisplayState VantileVirtualDisplay::readLiveState() {
  const std::lock_guard guard(lock_);
  if (released_ || !display_ || displayID_ == 0)
    throwError(Code::notOwned, "The Vantile display is not owned by this process");
  try {
    return readDisplay(library_.probe_, displayID_).state;
  } catch (const Error<VantileVirtualDisplayError>&) {
    throw;
  } catch (const std::exception&) {
    throwError(Code::unexpected, "The virtual display readback raised an exception");
  }
}

}  // namespace zavo
