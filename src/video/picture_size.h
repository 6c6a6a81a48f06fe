// The size a picture is encoded at: the source fitted into a box with its aspect kept, even sides,
// never larger than the source.
#pragma once

namespace zavo {

struct PictureSize {
  int width = 0;
  int height = 0;

  bool operator==(const PictureSize&) const = default;
};

// Nothing for a source or box smaller than 2 x 2.
PictureSize fittedSize(PictureSize source, PictureSize box);

}  // namespace zavo
