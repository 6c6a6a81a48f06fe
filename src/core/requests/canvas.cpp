#include "core/requests/canvas.h"

namespace zavo {

bool HelperCanvasSize::isValid() const {
  const auto isValidSide = [&](std::int64_t points) {
    return points >= minimumLogicalDimension && points <= maximumLogicalDimension &&
           points % 2 == 0 && points * (hiDPI ? 2 : 1) <= maximumBackingDimension;
  };
  if (!isValidSide(width) || !isValidSide(height)) return false;
  const double ratio = static_cast<double>(width) / static_cast<double>(height);
  return ratio >= minimumAspectRatio && ratio <= maximumAspectRatio;
}

}  // namespace zavo
