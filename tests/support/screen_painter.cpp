#include "support/screen_painter.h"

#include <algorithm>
#include <cstdlib>
#include <random>
#include <stdexcept>

namespace zavo {
namespace {

XConnection openOrThrow() {
  auto connection = XConnection::open();
  if (!connection) throw std::runtime_error("no X server");
  return std::move(*connection);
}

}  // namespace

ScreenPainter::ScreenPainter()
    : connection_(openOrThrow()),
      width_(connection_.screen().width_in_pixels),
      height_(connection_.screen().height_in_pixels) {
  xcb_connection_t* c = connection_.get();
  window_ = xcb_generate_id(c);
  const std::uint32_t values[] = {connection_.screen().black_pixel, 1};
  xcb_create_window(c, XCB_COPY_FROM_PARENT, window_, connection_.root(), 0, 0,
                    static_cast<std::uint16_t>(width_), static_cast<std::uint16_t>(height_), 0,
                    XCB_WINDOW_CLASS_INPUT_OUTPUT, connection_.screen().root_visual,
                    XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
  context_ = xcb_generate_id(c);
  xcb_create_gc(c, context_, window_, 0, nullptr);
  xcb_map_window(c, window_);
  sync();
}

ScreenPainter::~ScreenPainter() {
  xcb_free_gc(connection_.get(), context_);
  xcb_destroy_window(connection_.get(), window_);
  connection_.sync();
}

void ScreenPainter::fill(std::uint32_t rgb) { fillRectangle(0, 0, width_, height_, rgb); }

void ScreenPainter::fillRectangle(int x, int y, int width, int height, std::uint32_t rgb) {
  xcb_connection_t* c = connection_.get();
  xcb_change_gc(c, context_, XCB_GC_FOREGROUND, &rgb);
  const xcb_rectangle_t rectangle{static_cast<std::int16_t>(x), static_cast<std::int16_t>(y),
                                  static_cast<std::uint16_t>(width),
                                  static_cast<std::uint16_t>(height)};
  xcb_poly_fill_rectangle(c, window_, context_, 1, &rectangle);
  sync();
}

void ScreenPainter::draw(const std::vector<std::uint32_t>& pixels) {
  drawCorner(pixels, width_, height_);
}

void ScreenPainter::drawCorner(const std::vector<std::uint32_t>& pixels, int width, int height) {
  xcb_connection_t* c = connection_.get();
  const std::uint32_t longest = xcb_get_maximum_request_length(c) * 4 - 64;
  const int rowsPerRequest = std::max<int>(1, static_cast<int>(longest / (width * 4u)));
  for (int row = 0; row < height; row += rowsPerRequest) {
    const int rows = std::min(rowsPerRequest, height - row);
    xcb_put_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, window_, context_,
                  static_cast<std::uint16_t>(width), static_cast<std::uint16_t>(rows), 0,
                  static_cast<std::int16_t>(row), 0, 24,
                  static_cast<std::uint32_t>(width * rows * 4),
                  reinterpret_cast<const std::uint8_t*>(pixels.data() +
                                                        static_cast<std::size_t>(row) * width));
  }
  sync();
}

void ScreenPainter::noise(std::uint32_t seed) { noise(seed, width_, height_); }

void ScreenPainter::noise(std::uint32_t seed, int width, int height) {
  std::mt19937 random(seed);
  std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width) * height);
  for (auto& pixel : pixels) pixel = random() & 0xffffff;
  drawCorner(pixels, width, height);
}

void ScreenPainter::sync() { connection_.sync(); }

std::vector<std::uint32_t> testPattern(int width, int height, std::uint32_t seed) {
  static constexpr std::uint32_t colours[] = {0xffffff, 0x202020, 0xd03030, 0x30a040,
                                              0x3050d0, 0xe0c020, 0x808080, 0x20c0c0};
  std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width) * height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const int band = (x / 160 + y / 120 + static_cast<int>(seed)) % 8;
      // Short dark strokes every few rows, like lines of text on a light band.
      const bool stroke = band == 0 && y % 24 < 3 && (x / 7) % 3 != 0;
      pixels[static_cast<std::size_t>(y) * width + x] = stroke ? 0x000000 : colours[band];
    }
  return pixels;
}

double meanDifference(const std::vector<std::uint8_t>& bgra,
                      const std::vector<std::uint32_t>& rgb) {
  double total = 0;
  for (std::size_t pixel = 0; pixel < rgb.size(); ++pixel)
    for (std::size_t channel = 0; channel < 3; ++channel)
      total += std::abs(static_cast<int>(bgra[pixel * 4 + channel]) -
                        static_cast<int>(rgb[pixel] >> (8 * channel) & 0xff));
  return total / (static_cast<double>(rgb.size()) * 3);
}

}  // namespace zavo
