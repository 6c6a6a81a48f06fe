// A video played on the whole screen, as busy as a screen gets: every sixtieth of a second the
// screen shows another part of a larger picture of soft colours, which the pictures before cannot
// predict. It takes whatever rate a stream can give. The X server moves the pixels; this thread
// only asks.
#pragma once

#include "animation.h"
#include "platform/linux/x_connection.h"

namespace zavo {

class MovingPicture {
 public:
  // A window over the whole screen.
  MovingPicture();
  ~MovingPicture();

  void start();
  void stop();

 private:
  void paintPicture();

  XConnection connection_;
  xcb_window_t window_ = 0;
  xcb_pixmap_t picture_ = 0;
  xcb_gcontext_t context_ = 0;
  int width_ = 0;
  int height_ = 0;
  // Of the square picture that it shows parts of.
  int side_ = 0;
  Animation animation_;
};

}  // namespace zavo
