#include "core/stream/access_unit.h"

#include <algorithm>
#include <array>
#include <limits>

namespace zavo {
namespace {

constexpr std::array<std::uint8_t, 4> magic{'Z', 'V', 'A', 'P'};
constexpr std::uint8_t keyframeFlag = 1;
constexpr std::size_t parameterSetCount = 3;

// NAL unit types of H.265.
constexpr int lastPictureType = 31;
constexpr int firstRandomAccessType = 16;
constexpr int firstIDRType = 19;
constexpr int lastIDRType = 20;
constexpr int lastRandomAccessType = 23;

int nalType(std::uint8_t firstByte) { return firstByte >> 1 & 0x3f; }

// Calls `visit` with each NAL unit, or returns false for a malformed sequence of them.
bool forEachNAL(ByteView rest, auto&& visit) {
  if (rest.empty()) return false;
  while (!rest.empty()) {
    if (rest.size() < 4) return false;
    const auto length = readBigEndian<std::uint32_t>(takeUpTo(rest, 4));
    if (length == 0 || length > rest.size()) return false;
    if (!visit(takeUpTo(rest, length))) return false;
  }
  return true;
}

}  // namespace

namespace ContinuousAccessUnitCodec {

Bytes encode(const ContinuousHEVCAccessUnit& unit) {
  constexpr int largestSide = std::numeric_limits<std::uint16_t>::max();
  if (unit.width < 1 || unit.width > largestSide || unit.height < 1 || unit.height > largestSide ||
      unit.framesPerSecond < 1 || unit.framesPerSecond > largestSide)
    throwError(Failure::invalidMetadata);
  if (unit.keyframe != (unit.parameterSets.size() == parameterSetCount) ||
      (!unit.keyframe && !unit.parameterSets.empty()))
    throwError(Failure::invalidMetadata);
  if (!forEachNAL(unit.bytes, [](ByteView) { return true; }))
    throwError(Failure::invalidAccessUnit);

  Bytes packet(magic.begin(), magic.end());
  packet.push_back(version);
  packet.push_back(unit.keyframe ? keyframeFlag : 0);
  appendBigEndian(packet, static_cast<std::uint16_t>(unit.width));
  appendBigEndian(packet, static_cast<std::uint16_t>(unit.height));
  appendBigEndian(packet, static_cast<std::uint16_t>(unit.framesPerSecond));
  for (const Bytes& set : unit.parameterSets) {
    if (set.empty() || set.size() > std::numeric_limits<std::uint16_t>::max())
      throwError(Failure::invalidMetadata);
    appendBigEndian(packet, static_cast<std::uint16_t>(set.size()));
    append(packet, set);
  }
  append(packet, unit.bytes);
  if (packet.size() > maximumPacketByteCount) throwError(Failure::tooLarge);
  return packet;
}

ContinuousHEVCAccessUnit decode(ByteView packet, std::uint64_t sequence,
                                std::uint64_t timestampMicroseconds) {
  if (packet.size() > maximumPacketByteCount) throwError(Failure::tooLarge);
  if (packet.size() < headerByteCount || !std::ranges::equal(packet.first(4), magic) ||
      packet[4] != version || (packet[5] & ~keyframeFlag) != 0)
    throwError(Failure::invalidPacket);
  ContinuousHEVCAccessUnit unit{
      .sequence = sequence,
      .width = readBigEndian<std::uint16_t>(packet.subspan(6)),
      .height = readBigEndian<std::uint16_t>(packet.subspan(8)),
      .framesPerSecond = readBigEndian<std::uint16_t>(packet.subspan(10)),
      .timestampMicroseconds = timestampMicroseconds,
      .keyframe = (packet[5] & keyframeFlag) != 0,
  };
  if (unit.width == 0 || unit.height == 0 || unit.framesPerSecond == 0)
    throwError(Failure::invalidMetadata);
  ByteView rest = packet.subspan(headerByteCount);
  for (std::size_t count = unit.keyframe ? parameterSetCount : 0; count > 0; --count) {
    if (rest.size() < 2) throwError(Failure::invalidPacket);
    const auto length = readBigEndian<std::uint16_t>(takeUpTo(rest, 2));
    if (length == 0 || length > rest.size()) throwError(Failure::invalidPacket);
    unit.parameterSets.push_back(toBytes(takeUpTo(rest, length)));
  }
  if (!forEachNAL(rest, [](ByteView) { return true; })) throwError(Failure::invalidAccessUnit);
  unit.bytes = toBytes(rest);
  return unit;
}

}  // namespace ContinuousAccessUnitCodec

namespace ContinuousHEVCNALInspector {

bool containsIDR(ByteView unit) {
  bool idr = false;
  bool other = false;
  const bool wellFormed = unit.size() <= ContinuousAccessUnitCodec::maximumPacketByteCount &&
                          forEachNAL(unit, [&](ByteView nal) {
                            if (nal.size() < 2 || (nal[0] & 0x80) != 0 || (nal[1] & 0x07) == 0)
                              return false;
                            const int type = nalType(nal[0]);
                            if (type > lastPictureType) return true;
                            if (type >= firstIDRType && type <= lastIDRType) {
                              idr = true;
                              return true;
                            }
                            if (type >= firstRandomAccessType && type <= lastRandomAccessType)
                              return false;
                            other = true;
                            return true;
                          });
  if (!wellFormed || idr == other) throwError(Failure::invalidAccessUnit);
  return idr;
}

}  // namespace ContinuousHEVCNALInspector

}  // namespace zavo
