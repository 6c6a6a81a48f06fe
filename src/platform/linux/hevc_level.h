// The levels of HEVC's Main tier: what a decoder that declares one must take. A stream states its
// level, and a decoder in hardware sizes itself by it, so the stream has to keep within it.
#pragma once

#include <cstdint>
#include <optional>

namespace zavo {

struct HEVCLevel {
  // Thirty times the level's number, as a stream states it: 4.1 is 123.
  int idc = 0;
  std::int64_t maximumLumaPictureSize = 0;
  std::int64_t maximumLumaSamplesPerSecond = 0;
  // In bits a second, and bits, of the coded pictures alone.
  std::int64_t maximumBitRate = 0;
  std::int64_t maximumBufferBits = 0;

  // The level with this idc, or nothing.
  static std::optional<HEVCLevel> ofIdc(int idc);
  // The lowest level that takes pictures of this size at this rate, with this many bits in every
  // second and this many in its buffer; nothing when none does.
  static std::optional<HEVCLevel> lowestFor(int width, int height, int framesPerSecond,
                                            std::int64_t bitRate, std::int64_t bufferBits);
};

}  // namespace zavo
