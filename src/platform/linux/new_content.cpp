#include "platform/linux/new_content.h"

#include <algorithm>
#include <cstring>

namespace zavo {
namespace {

// Pixels of a row in one run: as wide as a block of the encoder, which codes a block afresh where
// its rows are new.
constexpr int runLength = 64;

std::uint64_t hashOf(const std::uint8_t* pixels, int count) {
  std::uint64_t hash = 0x9e3779b97f4a7c15;
  const auto mix = [&](std::uint64_t word) {
    hash = (hash ^ word) * 0xbf58476d1ce4e5b9;
    hash ^= hash >> 31;
  };
  int at = 0;
  for (; at + 8 <= count; at += 8) {
    std::uint64_t word = 0;
    std::memcpy(&word, pixels + at, sizeof word);
    mix(word);
  }
  for (; at < count; ++at) mix(pixels[at]);
  return hash;
}

}  // namespace

double NewContent::share(const VideoPicture& picture) {
  const int columns = (picture.width + runLength - 1) / runLength;
  const auto count = static_cast<std::size_t>(columns) * picture.height;
  next_.resize(count);
  for (int row = 0; row < picture.height; ++row) {
    const std::uint8_t* pixels = picture.y + static_cast<std::ptrdiff_t>(row) * picture.strideY;
    for (int column = 0; column < columns; ++column)
      next_[static_cast<std::size_t>(row) * columns + column] = hashOf(
          pixels + column * runLength, std::min(runLength, picture.width - column * runLength));
  }
  std::size_t fresh = count;
  if (picture.width == width_ && picture.height == height_) {
    fresh = 0;
    for (std::size_t at = 0; at < count; ++at) {
      // Where the screen stays, a run is where it was.
      if (next_[at] == runs_[at]) continue;
      const auto column = static_cast<std::ptrdiff_t>(at % columns);
      const auto begin = sortedColumns_.begin() + column * picture.height;
      if (!std::binary_search(begin, begin + picture.height, next_[at])) ++fresh;
    }
  }
  width_ = picture.width;
  height_ = picture.height;
  std::swap(runs_, next_);
  sortedColumns_.resize(count);
  for (int column = 0; column < columns; ++column) {
    const auto begin = sortedColumns_.begin() + static_cast<std::ptrdiff_t>(column) * height_;
    for (int row = 0; row < height_; ++row)
      begin[row] = runs_[static_cast<std::size_t>(row) * columns + column];
    std::sort(begin, begin + height_);
  }
  return count == 0 ? 0 : static_cast<double>(fresh) / static_cast<double>(count);
}

}  // namespace zavo
