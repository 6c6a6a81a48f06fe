// What the scenes of the video benchmark share: their own connection to the X server, a window over
// the whole screen, and a thread that draws the next step sixty times a second.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <thread>

#include "platform/linux/x_connection.h"

namespace zavo {

// Throws where no server answers.
XConnection openScene();
// Not mapped yet, with no window manager between it and the screen.
xcb_window_t coverScreen(const XConnection& connection, std::uint32_t background);

class Animation {
 public:
  ~Animation() { stop(); }

  // Calls `step` every sixtieth of a second from a thread of its own, until `stop`.
  void start(std::function<void()> step);
  void stop();

 private:
  std::atomic<bool> running_ = false;
  std::thread thread_;
};

}  // namespace zavo
