// A picture in 4:2:0 that owns its planes, made from a screen picture by converting and scaling it.
// One thread at a time.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/screen_capture.h"
#include "platform/video_codec.h"
#include "video/picture_size.h"

namespace zavo {

class PlanarPicture {
 public:
  explicit PlanarPicture(PictureSize size);

  // Fills the planes from `source`, scaled to this picture's size.
  void convert(const ScreenPicture& source);

  PictureSize size() const { return size_; }
  VideoPicture view() const;
  // When the screen showed it.
  Uptime time;

 private:
  PictureSize size_;
  std::vector<std::uint8_t> planes_;
  // The source in full size, when it has to be scaled.
  std::vector<std::uint8_t> unscaled_;
};

}  // namespace zavo
