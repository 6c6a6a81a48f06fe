// The finest quantiser at which a picture's unit fits a size, found in few encodes: a unit's size
// falls about exponentially with the quantiser, at a rate that depends on what the picture shows.
// Each next try is read off the line through the tries nearest the size on either side, and with
// a single try, off the usual halving for every six steps.
#pragma once

#include <cstddef>
#include <optional>

namespace zavo {

class QuantizerSearch {
 public:
  explicit QuantizerSearch(std::size_t limit) : limit_(limit) {}

  // A unit of the picture, made at this quantiser, or at this one on average.
  void tried(double quantizer, std::size_t bytes);
  // The quantiser to try next: coarser than every try too large, finer than every one that fits.
  // None when no whole quantiser is left between the two, or none coarser than a try too large.
  std::optional<int> next() const;
  bool found() const { return fitting_.has_value(); }

 private:
  struct Try {
    double quantizer = 0;
    double bytes = 0;
  };

  std::size_t limit_;
  // The finest try that fits, and the two coarsest too large.
  std::optional<Try> fitting_;
  std::optional<Try> tooLarge_;
  std::optional<Try> finerTooLarge_;
};

}  // namespace zavo
