#include "moving_picture.h"

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

namespace zavo {
namespace {

// The picture that the window shows parts of goes to the server in strips of this many rows.
constexpr int stripRows = 32;
// Its colours change softly over this many pixels, and a little over a quarter of that.
constexpr int coarseCell = 32;
constexpr int fineCell = 8;

// Random values on a grid, each channel of a pixel interpolated between the four around it.
class SoftNoise {
 public:
  SoftNoise(int cell, int side, std::mt19937& random) : cell_(cell), side_(side / cell + 2) {
    std::uniform_int_distribution<int> value(0, 255);
    for (auto& channel : grid_) {
      channel.resize(static_cast<std::size_t>(side_) * side_);
      for (auto& at : channel) at = static_cast<float>(value(random));
    }
  }

  float at(int channel, int x, int y) const {
    const float fx = static_cast<float>(x % cell_) / static_cast<float>(cell_);
    const float fy = static_cast<float>(y % cell_) / static_cast<float>(cell_);
    const auto& grid = grid_[channel];
    const auto value = [&](int gx, int gy) {
      return grid[static_cast<std::size_t>(gy) * side_ + gx];
    };
    const int gx = x / cell_;
    const int gy = y / cell_;
    const float top = value(gx, gy) + (value(gx + 1, gy) - value(gx, gy)) * fx;
    const float bottom = value(gx, gy + 1) + (value(gx + 1, gy + 1) - value(gx, gy + 1)) * fx;
    return top + (bottom - top) * fy;
  }

 private:
  int cell_;
  int side_;
  std::vector<float> grid_[3];
};

}  // namespace

MovingPicture::MovingPicture() : connection_(openScene()) {
  xcb_connection_t* c = connection_.get();
  const xcb_screen_t& screen = connection_.screen();
  width_ = screen.width_in_pixels;
  height_ = screen.height_in_pixels;
  side_ = 3 * std::max(width_, height_) / 2;
  window_ = coverScreen(connection_, 0);
  picture_ = xcb_generate_id(c);
  xcb_create_pixmap(c, screen.root_depth, picture_, window_, static_cast<std::uint16_t>(side_),
                    static_cast<std::uint16_t>(side_));
  context_ = xcb_generate_id(c);
  const std::uint32_t noExposures[] = {0};
  xcb_create_gc(c, context_, window_, XCB_GC_GRAPHICS_EXPOSURES, noExposures);
  paintPicture();
  xcb_map_window(c, window_);
  connection_.sync();
}

MovingPicture::~MovingPicture() {
  stop();
  xcb_free_gc(connection_.get(), context_);
  xcb_free_pixmap(connection_.get(), picture_);
  xcb_destroy_window(connection_.get(), window_);
  connection_.sync();
}

void MovingPicture::paintPicture() {
  std::mt19937 random(1);
  const SoftNoise coarse(coarseCell, side_, random);
  const SoftNoise fine(fineCell, side_, random);
  std::vector<std::uint32_t> strip(static_cast<std::size_t>(side_) * stripRows);
  for (int top = 0; top < side_; top += stripRows) {
    for (int row = 0; row < stripRows; ++row)
      for (int x = 0; x < side_; ++x) {
        std::uint32_t pixel = 0;
        for (int channel = 0; channel < 3; ++channel) {
          const float value =
              0.75f * coarse.at(channel, x, top + row) + 0.25f * fine.at(channel, x, top + row);
          pixel |= static_cast<std::uint32_t>(std::clamp(value, 0.0f, 255.0f)) << (8 * channel);
        }
        strip[static_cast<std::size_t>(row) * side_ + x] = pixel;
      }
    xcb_put_image(connection_.get(), XCB_IMAGE_FORMAT_Z_PIXMAP, picture_, context_,
                  static_cast<std::uint16_t>(side_), stripRows, 0, static_cast<std::int16_t>(top),
                  0, connection_.screen().root_depth,
                  static_cast<std::uint32_t>(strip.size() * sizeof(std::uint32_t)),
                  reinterpret_cast<const std::uint8_t*>(strip.data()));
  }
}

void MovingPicture::start() {
  animation_.start([this, random = std::mt19937(2),
                    left = std::uniform_int_distribution<int>(0, side_ - width_),
                    top = std::uniform_int_distribution<int>(0, side_ - height_)]() mutable {
    xcb_copy_area(connection_.get(), picture_, window_, context_,
                  static_cast<std::int16_t>(left(random)), static_cast<std::int16_t>(top(random)),
                  0, 0, static_cast<std::uint16_t>(width_), static_cast<std::uint16_t>(height_));
    xcb_flush(connection_.get());
  });
}

void MovingPicture::stop() {
  animation_.stop();
  connection_.sync();
}

}  // namespace zavo
