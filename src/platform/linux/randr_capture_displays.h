// The displays of an X screen as a capture needs them: each CRTC that shows an output is one
// display, with the id and UUID of its first output that every other listing here gives it.
#pragma once

#include <optional>
#include <vector>

#include "platform/linux/x_connection.h"
#include "platform/screen_capture.h"

namespace zavo {

// Nothing when RandR does not answer. The main display is RandR's primary output, or the first.
std::optional<std::vector<ScreenDisplay>> readRandRDisplays(const XConnection& connection);

}  // namespace zavo
