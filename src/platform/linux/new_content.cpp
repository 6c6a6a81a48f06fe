#include "platform/linux/new_content.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace zavo {
namespace {

// Pixels of a row in one run: as wide as a block of the encoder, which codes a block afresh where
// its rows are new.
constexpr int runLength = 64;

constexpr std::uint64_t factors[8] = {0x9e3779b97f4a7c15, 0xbf58476d1ce4e5b9, 0x94d049bb133111eb,
                                      0xd6e8feb86659fd93, 0xa0761d6478bd642f, 0xe7037ed1a0b428db,
                                      0x8ebc6af09c88c6e3, 0x589965cc75374cc3};

// Of a run and the column it is in; never 0, which marks an empty slot. The eight words of a whole
// run are multiplied apart, so that none waits for the one before.
std::uint64_t keyOf(const std::uint8_t* pixels, int count, int column) {
  std::uint64_t hash = static_cast<std::uint64_t>(column) * factors[2];
  int at = 0;
  for (; at + runLength <= count; at += runLength) {
    std::uint64_t words[8];
    std::memcpy(words, pixels + at, sizeof words);
    for (int lane = 0; lane < 8; ++lane)
      hash += (words[lane] ^ (words[lane] >> 29)) * factors[lane];
  }
  for (; at < count; ++at) hash = (hash ^ pixels[at]) * factors[0];
  hash ^= hash >> 32;
  return (hash * factors[1]) | 1;
}

}  // namespace

double NewContent::share(const VideoPicture& picture) {
  const int columns = (picture.width + runLength - 1) / runLength;
  const auto count = static_cast<std::size_t>(columns) * picture.height;
  next_.resize(count);
  for (int row = 0; row < picture.height; ++row) {
    const std::uint8_t* pixels = picture.y + static_cast<std::ptrdiff_t>(row) * picture.strideY;
    for (int column = 0; column < columns; ++column)
      next_[static_cast<std::size_t>(row) * columns + column] =
          keyOf(pixels + column * runLength,
                std::min(runLength, picture.width - column * runLength), column);
  }
  std::size_t fresh = count;
  if (picture.width == width_ && picture.height == height_) {
    fresh = 0;
    for (std::size_t at = 0; at < count; ++at) {
      // Where the screen stays, a run is where it was.
      const std::uint64_t key = next_[at];
      if (key != runs_[at] && before_[slotOf(key)] == 0) ++fresh;
    }
  }
  width_ = picture.width;
  height_ = picture.height;
  std::swap(runs_, next_);
  // Open addressing, in a table at most half full.
  before_.assign(std::bit_ceil(2 * count), 0);
  for (const std::uint64_t key : runs_) before_[slotOf(key)] = key;
  return count == 0 ? 0 : static_cast<double>(fresh) / static_cast<double>(count);
}

std::size_t NewContent::slotOf(std::uint64_t key) const {
  // A power of two.
  const std::size_t mask = before_.size() - 1;
  std::size_t slot = key & mask;
  while (before_[slot] != key && before_[slot] != 0) slot = (slot + 1) & mask;
  return slot;
}

}  // namespace zavo
