#include "core/stream/video_fragment.h"

#include <algorithm>
#include <array>

namespace zavo {
namespace {

using enum VideoFragmentError;

constexpr std::array<std::uint8_t, 4> magic{'Z', 'V', 'F', 'R'};
constexpr std::uint8_t keyframeFlag = 1;

bool isWellFormed(const VideoFragment& f) {
  return f.generation != 0 && f.sequence != 0 && f.totalLength >= 1 &&
         f.totalLength <= VideoFragment::maximumUnitByteCount && f.fragmentLength >= 1 &&
         f.fragmentLength <= VideoFragment::maximumPieceByteCount &&
         f.bytes.size() == f.fragmentLength &&
         std::uint64_t{f.offset} + f.fragmentLength <= f.totalLength;
}

}  // namespace

Bytes VideoFragment::encoded() const {
  if (!isWellFormed(*this)) throwError(malformedFragment);
  Bytes packet(magic.begin(), magic.end());
  packet.reserve(headerByteCount + bytes.size());
  packet.push_back(version);
  packet.push_back(isKeyframe ? keyframeFlag : 0);
  appendBigEndian(packet, std::uint16_t{0});
  appendBigEndian(packet, generation);
  appendBigEndian(packet, sequence);
  appendBigEndian(packet, timestampMicroseconds);
  appendBigEndian(packet, totalLength);
  appendBigEndian(packet, offset);
  appendBigEndian(packet, fragmentLength);
  append(packet, bytes);
  return packet;
}

VideoFragment VideoFragment::decode(ByteView packet) {
  if (packet.size() < headerByteCount || !std::ranges::equal(packet.first(4), magic) ||
      packet[4] != version || (packet[5] & ~keyframeFlag) != 0 ||
      readBigEndian<std::uint16_t>(packet.subspan(6)) != 0)
    throwError(malformedPacket);
  VideoFragment fragment{
      .generation = readBigEndian<std::uint64_t>(packet.subspan(8)),
      .sequence = readBigEndian<std::uint64_t>(packet.subspan(16)),
      .timestampMicroseconds = readBigEndian<std::uint64_t>(packet.subspan(24)),
      .totalLength = readBigEndian<std::uint32_t>(packet.subspan(32)),
      .offset = readBigEndian<std::uint32_t>(packet.subspan(36)),
      .fragmentLength = readBigEndian<std::uint32_t>(packet.subspan(40)),
      .isKeyframe = (packet[5] & keyframeFlag) != 0,
      .bytes = toBytes(packet.subspan(headerByteCount)),
  };
  if (!isWellFormed(fragment)) throwError(malformedPacket);
  return fragment;
}

std::vector<VideoFragment> fragmentsOf(ByteView unit, std::uint64_t generation,
                                       std::uint64_t sequence, std::uint64_t timestampMicroseconds,
                                       bool isKeyframe) {
  if (unit.empty() || unit.size() > VideoFragment::maximumUnitByteCount || generation == 0 ||
      sequence == 0)
    throwError(malformedFragment);
  std::vector<VideoFragment> fragments;
  fragments.reserve(unit.size() / VideoFragment::maximumPieceByteCount + 1);
  for (std::size_t offset = 0; offset < unit.size();
       offset += VideoFragment::maximumPieceByteCount) {
    const ByteView piece =
        unit.subspan(offset, std::min(VideoFragment::maximumPieceByteCount, unit.size() - offset));
    fragments.push_back({.generation = generation,
                         .sequence = sequence,
                         .timestampMicroseconds = timestampMicroseconds,
                         .totalLength = static_cast<std::uint32_t>(unit.size()),
                         .offset = static_cast<std::uint32_t>(offset),
                         .fragmentLength = static_cast<std::uint32_t>(piece.size()),
                         .isKeyframe = isKeyframe,
                         .bytes = toBytes(piece)});
  }
  return fragments;
}

}  // namespace zavo
