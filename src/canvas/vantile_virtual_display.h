// The canvas: one virtual display per library, made, resized, read back and released here. Every
// change is confirmed by listing the displays again through the probe, and checked not to have
// disturbed any other display. The canvas agent drives it; the application only asks whether it
// could work. Any thread; each operation blocks its caller, for seconds at most.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "base/bytes.h"
#include "base/error.h"
#include "base/uuid.h"
#include "canvas/display_probe.h"
#include "platform/displays.h"
#include "platform/virtual_display.h"

namespace zavo {

struct VantileVirtualDisplayState {
  std::uint32_t displayID = 0;
  std::string displayUUID;
  std::uint32_t logicalWidth = 0;
  std::uint32_t logicalHeight = 0;
  std::uint32_t pixelWidth = 0;
  std::uint32_t pixelHeight = 0;
  // More pixels than points on either side.
  bool hiDPI = false;
  double refreshRate = 0;

  bool operator==(const VantileVirtualDisplayState&) const = default;
};

// The numbers are what the canvas agent reports; 0 is a failure that gave no reason.
struct VantileVirtualDisplayError {
  enum Code : int {
    unexplained = 0,
    notOwned = 1,
    geometry = 2,
    alreadyExists = 4,
    rejected = 5,
    settings = 6,
    readback = 7,
    otherDisplayChanged = 8,
    placement = 9,
    unexpected = 10,
  };

  Code code = unexplained;
  std::string description;

  bool operator==(const VantileVirtualDisplayError&) const = default;
};

std::string describe(const VantileVirtualDisplayError& error);
[[noreturn]] void throwError(VantileVirtualDisplayError::Code code, std::string description);

class VantileVirtualDisplayLibrary;

class VantileVirtualDisplay {
 public:
  ~VantileVirtualDisplay() { releaseDisplay(); }
  VantileVirtualDisplay(const VantileVirtualDisplay&) = delete;
  VantileVirtualDisplay& operator=(const VantileVirtualDisplay&) = delete;

  // Throws `Error<VantileVirtualDisplayError>`. A failure after the new mode was applied puts the
  // old one back.
  void resize(std::uint32_t width, std::uint32_t height, bool hiDPI);
  // A fresh listing. Throws `Error<VantileVirtualDisplayError>`.
  VantileVirtualDisplayState readLiveState();
  // Removes the display. Later calls do nothing.
  void releaseDisplay();

  // Its id among the displays, 0 once released.
  std::uint32_t displayID();
  const Uuid& ownerID() const { return ownerID_; }
  const Bytes& ownerPublicKey() const { return ownerPublicKey_; }

 private:
  friend class VantileVirtualDisplayLibrary;
  struct Slot;

  VantileVirtualDisplay(std::shared_ptr<Slot> slot, const VantileVirtualDisplayLibrary& library,
                        Uuid ownerID, Bytes ownerPublicKey);
  // Drops the system's display without looking at the slot.
  void dropDisplay();

  std::shared_ptr<Slot> slot_;
  const VantileVirtualDisplayLibrary& library_;
  std::mutex lock_;
  std::unique_ptr<VirtualDisplay> display_;
  std::uint32_t displayID_ = 0;
  std::string displayUUID_;
  std::uint32_t logicalWidth_ = 0;
  std::uint32_t logicalHeight_ = 0;
  std::uint32_t pixelWidth_ = 0;
  std::uint32_t pixelHeight_ = 0;
  bool hiDPI_ = false;
  bool released_ = false;
  Uuid ownerID_;
  Bytes ownerPublicKey_;
};

// Holds the system's facilities and the one live display. It must outlive its displays.
class VantileVirtualDisplayLibrary {
 public:
  VantileVirtualDisplayLibrary(VirtualDisplays& system, Displays& displays, DisplayProbe probe);

  // Whether a canvas could be made now, and if not, why.
  static bool nativeInterfaceAvailable(VirtualDisplays& system, std::string* reason = nullptr);

  // Throws `Error<VantileVirtualDisplayError>`; a failed creation leaves no display behind.
  std::shared_ptr<VantileVirtualDisplay> create(const Uuid& ownerID, ByteView ownerPublicKey,
                                                std::uint32_t width, std::uint32_t height,
                                                bool hiDPI);

 private:
  friend class VantileVirtualDisplay;

  std::shared_ptr<VantileVirtualDisplay> createLocked(const Uuid& ownerID, ByteView ownerPublicKey,
                                                      std::uint32_t width, std::uint32_t height,
                                                      bool hiDPI);

  VirtualDisplays& system_;
  Displays& displays_;
  DisplayProbe probe_;
  std::shared_ptr<VantileVirtualDisplay::Slot> slot_;
};

}  // namespace zavo
