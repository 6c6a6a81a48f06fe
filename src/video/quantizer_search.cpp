#include "video/quantizer_search.h"

#include <algorithm>
#include <cmath>

namespace zavo {
namespace {

constexpr int coarsestQuantizer = 51;
// Halvings of the size for each step of the quantiser, where no two tries tell.
constexpr double usualSlope = 1.0 / 6;
// With nothing that fits yet, the next try aims this far below the limit, so that one more is
// seldom needed.
constexpr double margin = 0.9;

}  // namespace

void QuantizerSearch::tried(double quantizer, std::size_t bytes) {
  const Try made{std::clamp(quantizer, 0.0, double{coarsestQuantizer}),
                 static_cast<double>(std::max<std::size_t>(bytes, 1))};
  if (bytes <= limit_) {
    if (!fitting_ || made.quantizer < fitting_->quantizer) fitting_ = made;
  } else if (!tooLarge_ || made.quantizer > tooLarge_->quantizer) {
    finerTooLarge_ = tooLarge_;
    tooLarge_ = made;
  } else if (made.quantizer < tooLarge_->quantizer &&
             (!finerTooLarge_ || made.quantizer > finerTooLarge_->quantizer)) {
    finerTooLarge_ = made;
  }
}

std::optional<int> QuantizerSearch::next() const {
  if (!tooLarge_) return std::nullopt;
  const Try& over = *tooLarge_;
  const auto slopeTo = [&](const std::optional<Try>& other) -> std::optional<double> {
    if (!other || other->quantizer == over.quantizer) return std::nullopt;
    const double slope = std::log2(over.bytes / other->bytes) / (other->quantizer - over.quantizer);
    return slope > 0 ? std::optional(slope) : std::nullopt;
  };
  const double slope = slopeTo(fitting_).value_or(slopeTo(finerTooLarge_).value_or(usualSlope));
  const double aim = static_cast<double>(limit_) * (fitting_ ? 1.0 : margin);
  const int finest = static_cast<int>(std::floor(over.quantizer)) + 1;
  const int coarsest =
      fitting_ ? static_cast<int>(std::ceil(fitting_->quantizer)) - 1 : coarsestQuantizer;
  if (finest > coarsest) return std::nullopt;
  const int estimate =
      static_cast<int>(std::ceil(over.quantizer + std::log2(over.bytes / aim) / slope));
  // Read off the line, what fits already is the finest that can.
  if (estimate > coarsest && fitting_) return std::nullopt;
  return std::clamp(estimate, finest, coarsest);
}

}  // namespace zavo
