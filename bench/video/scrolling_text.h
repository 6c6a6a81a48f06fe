// A desktop that looks busy the way people make it busy: a full screen of text that scrolls by a
// few rows every sixtieth of a second. The X server moves the pixels; this thread only asks.
#pragma once

#include <vector>

#include "animation.h"
#include "platform/linux/x_connection.h"

namespace zavo {

class ScrollingText {
 public:
  ScrollingText();
  ~ScrollingText();

  void start();
  void stop();
  // Shows a square at the top left in white or black, and returns once the server has drawn it.
  void mark(bool white);

 private:
  void drawLine(int y);
  void scroll();

  XConnection connection_;
  xcb_window_t window_ = 0;
  xcb_gcontext_t ink_ = 0;
  xcb_gcontext_t paper_ = 0;
  int width_ = 0;
  int height_ = 0;
  int line_ = 0;
  // Rows since the last line was drawn.
  int scrolled_ = 0;
  Animation animation_;
};

}  // namespace zavo
