#include "animation.h"

#include <chrono>
#include <stdexcept>

namespace zavo {

XConnection openScene() {
  auto connection = XConnection::open();
  if (!connection) throw std::runtime_error("no X server");
  return std::move(*connection);
}

xcb_window_t coverScreen(const XConnection& connection, std::uint32_t background) {
  const xcb_screen_t& screen = connection.screen();
  const xcb_window_t window = xcb_generate_id(connection.get());
  const std::uint32_t values[] = {background, 1};
  xcb_create_window(connection.get(), XCB_COPY_FROM_PARENT, window, connection.root(), 0, 0,
                    screen.width_in_pixels, screen.height_in_pixels, 0,
                    XCB_WINDOW_CLASS_INPUT_OUTPUT, screen.root_visual,
                    XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
  return window;
}

void Animation::start(std::function<void()> step) {
  running_ = true;
  thread_ = std::thread([this, step = std::move(step)] {
    auto next = std::chrono::steady_clock::now();
    while (running_) {
      step();
      next += std::chrono::microseconds(16'667);
      std::this_thread::sleep_until(next);
    }
  });
}

void Animation::stop() {
  running_ = false;
  if (thread_.joinable()) thread_.join();
}

}  // namespace zavo
