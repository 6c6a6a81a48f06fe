#include "video/picture_size.h"

#include <algorithm>
#include <cmath>

namespace zavo {
namespace {

int evenDown(double side) { return std::max(2, static_cast<int>(std::floor(side / 2)) * 2); }

}  // namespace

PictureSize fittedSize(PictureSize source, PictureSize box) {
  if (source.width < 2 || source.height < 2 || box.width < 2 || box.height < 2) return {};
  const double scale = std::min({1.0, static_cast<double>(box.width) / source.width,
                                 static_cast<double>(box.height) / source.height});
  return {evenDown(source.width * scale), evenDown(source.height * scale)};
}

}  // namespace zavo
