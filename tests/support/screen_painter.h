// Draws known pictures on the private desktop: one window above everything, covering the screen.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/linux/x_connection.h"

namespace zavo {

class ScreenPainter {
 public:
  ScreenPainter();
  ~ScreenPainter();

  int width() const { return width_; }
  int height() const { return height_; }

  // 0xRRGGBB everywhere.
  void fill(std::uint32_t rgb);
  // One 0xRRGGBB colour per pixel, row after row, for the whole window.
  void draw(const std::vector<std::uint32_t>& pixels);
  // A rectangle of one colour.
  void fillRectangle(int x, int y, int width, int height, std::uint32_t rgb);
  // Random colours, different for each seed: everywhere, or in the top left corner of that size.
  void noise(std::uint32_t seed);
  void noise(std::uint32_t seed, int width, int height);
  // Returns once the server has drawn everything asked for.
  void sync();

 private:
  // One 0xRRGGBB colour per pixel, row after row, for the top left corner of that size.
  void drawCorner(const std::vector<std::uint32_t>& pixels, int width, int height);

  XConnection connection_;
  xcb_window_t window_ = 0;
  xcb_gcontext_t context_ = 0;
  int width_ = 0;
  int height_ = 0;
};

// Bands of colour with sharp edges and a few lines of text-like strokes: easy to compare after a
// lossy round trip, and not flat.
std::vector<std::uint32_t> testPattern(int width, int height, std::uint32_t seed = 0);

// How far a decoded BGRA picture is from the drawn one: the mean absolute difference per channel.
double meanDifference(const std::vector<std::uint8_t>& bgra, const std::vector<std::uint32_t>& rgb);

}  // namespace zavo
