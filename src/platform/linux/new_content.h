// How much of a picture the one before it did not show: what an encoder has to code afresh rather
// than take from there. A screen mostly stays or scrolls, so each run of pixels of a row is looked
// for in the same columns of the picture before, at any height; a run found nowhere is new.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/video_codec.h"

namespace zavo {

class NewContent {
 public:
  // The share of this picture's luma that is new, from 0 to 1: all of it for the first picture or
  // one of another size.
  double share(const VideoPicture& picture);

 private:
  // Where the key stands in the table of the picture before, or the empty slot where it would.
  std::size_t slotOf(std::uint64_t key) const;

  int width_ = 0;
  int height_ = 0;
  // A key of each run of the picture before, row by row, and the same in a table by key.
  std::vector<std::uint64_t> runs_;
  std::vector<std::uint64_t> before_;
  std::vector<std::uint64_t> next_;
};

}  // namespace zavo
