// ZVAP: one encoded picture of the continuous stream, with what a decoder needs to show it. Its
// header is 12 bytes, big-endian: the magic, a version, flags (bit 0: keyframe), width, height and
// frame rate. A keyframe then carries its VPS, SPS and PPS, each behind a 16-bit length; every
// packet ends with its NAL units, each behind a 32-bit length.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/bytes.h"
#include "base/error.h"

namespace zavo {

struct ContinuousHEVCAccessUnit {
  // Numbered by the encoder from 1.
  std::uint64_t sequence = 0;
  int width = 0;
  int height = 0;
  int framesPerSecond = 0;
  std::uint64_t timestampMicroseconds = 0;
  // The unit carries its three parameter sets and an IDR picture.
  bool keyframe = false;
  std::vector<Bytes> parameterSets;
  // NAL units, each behind a 32-bit big-endian length.
  Bytes bytes;

  bool operator==(const ContinuousHEVCAccessUnit&) const = default;
};

namespace ContinuousAccessUnitCodec {

enum class Failure { invalidMetadata, invalidPacket, invalidAccessUnit, tooLarge };

inline constexpr std::size_t headerByteCount = 12;
inline constexpr std::size_t maximumPacketByteCount = 8'388'608;
inline constexpr std::uint8_t version = 1;

// Throws `Failure`.
Bytes encode(const ContinuousHEVCAccessUnit& unit);
// The unit of a packet, with the sequence and timestamp that came with its fragments. Throws
// `Failure`.
ContinuousHEVCAccessUnit decode(ByteView packet, std::uint64_t sequence,
                                std::uint64_t timestampMicroseconds);

}  // namespace ContinuousAccessUnitCodec

namespace ContinuousHEVCNALInspector {

enum class Failure { invalidAccessUnit };

// Whether the pictures of `unit`, NAL units behind 32-bit lengths, are IDR pictures. Throws
// `invalidAccessUnit` for a malformed unit, one without a picture, one that mixes IDR and other
// pictures, or one with a random-access picture that is not IDR.
bool containsIDR(ByteView unit);

}  // namespace ContinuousHEVCNALInspector

}  // namespace zavo
