#include "scrolling_text.h"

namespace zavo {
namespace {

constexpr int lineHeight = 18;
constexpr int rowsPerStep = 3;
constexpr std::uint32_t inkColour = 0x202020;
constexpr std::uint32_t paperColour = 0xf4f4f0;

xcb_gcontext_t makeContext(const XConnection& connection, xcb_window_t window,
                           std::uint32_t colour) {
  const xcb_gcontext_t context = xcb_generate_id(connection.get());
  const std::uint32_t values[] = {colour, 0};
  xcb_create_gc(connection.get(), context, window, XCB_GC_FOREGROUND | XCB_GC_GRAPHICS_EXPOSURES,
                values);
  return context;
}

}  // namespace

ScrollingText::ScrollingText()
    : connection_(openScene()),
      width_(connection_.screen().width_in_pixels),
      height_(connection_.screen().height_in_pixels) {
  xcb_connection_t* c = connection_.get();
  window_ = coverScreen(connection_, paperColour);
  ink_ = makeContext(connection_, window_, inkColour);
  paper_ = makeContext(connection_, window_, paperColour);
  xcb_map_window(c, window_);
  connection_.sync();
  for (int y = 0; y < height_; y += lineHeight) drawLine(y);
  connection_.sync();
}

ScrollingText::~ScrollingText() {
  stop();
  xcb_destroy_window(connection_.get(), window_);
  connection_.sync();
}

// Words of varying length, like a line of text; each line differs.
void ScrollingText::drawLine(int y) {
  std::vector<xcb_rectangle_t> glyphs;
  int x = 24;
  for (int word = 0; x < width_ - 120; ++word) {
    const int letters = 2 + (line_ * 7 + word * 13) % 9;
    for (int letter = 0; letter < letters; ++letter, x += 8) {
      const int tall = (line_ + word + letter) % 3 == 0 ? 11 : 7;
      glyphs.push_back({static_cast<std::int16_t>(x), static_cast<std::int16_t>(y + 13 - tall), 6,
                        static_cast<std::uint16_t>(tall)});
    }
    x += 8;
  }
  ++line_;
  const xcb_rectangle_t blank{0, static_cast<std::int16_t>(y), static_cast<std::uint16_t>(width_),
                              lineHeight};
  xcb_poly_fill_rectangle(connection_.get(), window_, paper_, 1, &blank);
  xcb_poly_fill_rectangle(connection_.get(), window_, ink_,
                          static_cast<std::uint32_t>(glyphs.size()), glyphs.data());
}

void ScrollingText::scroll() {
  xcb_connection_t* c = connection_.get();
  xcb_copy_area(c, window_, window_, ink_, 0, rowsPerStep, 0, 0, static_cast<std::uint16_t>(width_),
                static_cast<std::uint16_t>(height_ - rowsPerStep));
  scrolled_ += rowsPerStep;
  if (scrolled_ >= lineHeight) {
    scrolled_ = 0;
    drawLine(height_ - lineHeight);
  }
  xcb_flush(c);
}

void ScrollingText::start() {
  animation_.start([this] { scroll(); });
}

void ScrollingText::stop() {
  animation_.stop();
  connection_.sync();
}

void ScrollingText::mark(bool white) {
  xcb_connection_t* c = connection_.get();
  const std::uint32_t colour = white ? 0xffffff : 0x000000;
  xcb_change_gc(c, ink_, XCB_GC_FOREGROUND, &colour);
  const xcb_rectangle_t square{64, 64, 96, 96};
  xcb_poly_fill_rectangle(c, window_, ink_, 1, &square);
  xcb_change_gc(c, ink_, XCB_GC_FOREGROUND, &inkColour);
  connection_.sync();
}

}  // namespace zavo
