#include "platform/linux/hevc_level.h"

#include <array>
#include <cmath>

namespace zavo {
namespace {

// Maximum bit rate and buffer are given in thousands of bits.
constexpr std::array<HEVCLevel, 13> mainTier{{
    {30, 36'864, 552'960, 128, 350},
    {60, 122'880, 3'686'400, 1'500, 1'500},
    {63, 245'760, 7'372'800, 3'000, 3'000},
    {90, 552'960, 16'588'800, 6'000, 6'000},
    {93, 983'040, 33'177'600, 10'000, 10'000},
    {120, 2'228'224, 66'846'720, 12'000, 12'000},
    {123, 2'228'224, 133'693'440, 20'000, 20'000},
    {150, 8'912'896, 267'386'880, 25'000, 25'000},
    {153, 8'912'896, 534'773'760, 40'000, 40'000},
    {156, 8'912'896, 1'069'547'520, 60'000, 60'000},
    {180, 35'651'584, 1'069'547'520, 60'000, 60'000},
    {183, 35'651'584, 2'139'095'040, 120'000, 120'000},
    {186, 35'651'584, 4'278'190'080, 240'000, 240'000},
}};

HEVCLevel inBits(HEVCLevel level) {
  level.maximumBitRate *= 1000;
  level.maximumBufferBits *= 1000;
  return level;
}

}  // namespace

std::optional<HEVCLevel> HEVCLevel::ofIdc(int idc) {
  for (const HEVCLevel& level : mainTier)
    if (level.idc == idc) return inBits(level);
  return std::nullopt;
}

std::optional<HEVCLevel> HEVCLevel::lowestFor(int width, int height, int framesPerSecond,
                                              std::int64_t bitRate, std::int64_t bufferBits) {
  const std::int64_t pictureSize = std::int64_t{width} * height;
  for (const HEVCLevel& table : mainTier) {
    const HEVCLevel level = inBits(table);
    // Neither side may be longer than the square root of eight times the largest picture.
    const auto longestSide = static_cast<std::int64_t>(
        std::sqrt(8.0 * static_cast<double>(level.maximumLumaPictureSize)));
    if (pictureSize <= level.maximumLumaPictureSize && width <= longestSide &&
        height <= longestSide &&
        pictureSize * framesPerSecond <= level.maximumLumaSamplesPerSecond &&
        bitRate <= level.maximumBitRate && bufferBits <= level.maximumBufferBits)
      return level;
  }
  return std::nullopt;
}

}  // namespace zavo
