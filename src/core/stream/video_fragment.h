// ZVFR: one piece of an access unit, small enough for one fragment record. Its header is 44 bytes,
// big-endian: the magic, a version, flags (bit 0: keyframe), two reserved bytes, the stream's
// generation, the unit's sequence and capture time, the unit's length, and this piece's offset and
// length.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/bytes.h"
#include "base/error.h"

namespace zavo {

enum class VideoFragmentError { malformedFragment, malformedPacket };

struct VideoFragment {
  static constexpr std::size_t headerByteCount = 44;
  static constexpr std::size_t maximumPieceByteCount = 65'536;
  static constexpr std::size_t maximumUnitByteCount = 8'388'608;
  static constexpr std::uint8_t version = 1;

  std::uint64_t generation = 0;
  std::uint64_t sequence = 0;
  std::uint64_t timestampMicroseconds = 0;
  std::uint32_t totalLength = 0;
  std::uint32_t offset = 0;
  std::uint32_t fragmentLength = 0;
  bool isKeyframe = false;
  Bytes bytes;

  // The packet. Throws `malformedFragment` for a piece that breaks the format's limits.
  Bytes encoded() const;
  // Throws `malformedPacket`.
  static VideoFragment decode(ByteView packet);

  bool operator==(const VideoFragment&) const = default;
};

// Cuts one access unit into the pieces that carry it, in order. Throws `malformedFragment` for an
// empty or oversized unit, or a generation or sequence of 0.
std::vector<VideoFragment> fragmentsOf(ByteView unit, std::uint64_t generation,
                                       std::uint64_t sequence, std::uint64_t timestampMicroseconds,
                                       bool isKeyframe);

}  // namespace zavo
