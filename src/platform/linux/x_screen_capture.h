// Screen capture on X11: pictures through a private MIT-SHM segment, taken only when DAMAGE says
// that the display has changed, and RandR to notice when it changes its size or goes away. Each
// stream has its own connection to the server. The listing of displays, which a stream may ask
// for every few milliseconds, shares one, and reads RandR again only after RandR has said that
// something changed. Any thread.
#pragma once

#include <mutex>
#include <string>

#include "platform/linux/x_connection.h"

#include "platform/screen_capture.h"
#include "platform/screen_recording_permission.h"

namespace zavo {

class XScreenCapture : public ScreenCapture, public MacScreenRecordingPermission {
 public:
  // `display` names the X server; empty for $DISPLAY.
  explicit XScreenCapture(std::string display = {}) : display_(std::move(display)) {}

  // The root window can be read, and the server is not Xwayland, which would show it black.
  bool granted() const override;

  std::optional<std::vector<ScreenDisplay>> displays() const override;
  std::unique_ptr<ScreenCaptureStream> open(std::uint32_t displayID) const override;

 private:
  // Opened when first needed, and again once the server has broken it.
  const XConnection* shared() const;

  std::string display_;
  mutable std::mutex lock_;
  mutable std::optional<XConnection> connection_;
  mutable std::optional<std::vector<ScreenDisplay>> known_;
};

}  // namespace zavo
