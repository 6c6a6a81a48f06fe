// Turns the access units of a continuous stream back into pictures, and holds the stream to its
// order: rising sequence numbers and timestamps, an unbroken chain from each keyframe, recovery
// only at a keyframe. One decoder session lasts while the format does. One thread at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "base/error.h"
#include "companion/decoded_picture.h"
#include "core/stream/access_unit.h"

namespace zavo {

class HEVCSession;

enum class ContinuousHEVCDecodeErrorCase {
  decoderCreationFailed,
  decodeRejected,
  invalidFrame,
  staleFrame,
  keyframeRequired,
  hardwareUnavailable,
  decodeTimedOut,
};

struct ContinuousHEVCDecodeError {
  ContinuousHEVCDecodeErrorCase code;
  // The library's status, for the first two.
  int status = 0;

  bool operator==(const ContinuousHEVCDecodeError&) const = default;
};

std::string describe(const ContinuousHEVCDecodeError& error);
[[noreturn]] void throwError(ContinuousHEVCDecodeError error);

struct ContinuousDecodedFrame {
  std::uint64_t sequence = 0;
  DecodedPicture picture;
  // Microseconds since the first unit of the generation.
  std::uint64_t presentationMicroseconds = 0;
};

class ContinuousHEVCDecoder {
 public:
  static constexpr int maximumWidth = 5120;
  static constexpr int maximumHeight = 2880;

  ContinuousHEVCDecoder();
  ~ContinuousHEVCDecoder();

  // Throws `ContinuousHEVCDecodeError`; every error but `staleFrame` leaves it waiting for a
  // keyframe.
  ContinuousDecodedFrame decode(const ContinuousHEVCAccessUnit& unit);

  // Drops the session: only a keyframe decodes next.
  void markLost();
  // As new, for a generation whose numbers start afresh.
  void resetGeneration();

 private:
  struct FormatKey {
    int width = 0;
    int height = 0;
    int framesPerSecond = 0;
    std::vector<Bytes> sets;
    bool operator==(const FormatKey&) const = default;
  };

  ContinuousDecodedFrame decodeChecked(const ContinuousHEVCAccessUnit& unit);
  void configure(const ContinuousHEVCAccessUnit& unit);

  std::uint64_t lastSequence_ = 0;
  std::optional<std::uint64_t> firstTimestamp_;
  std::optional<std::uint64_t> lastTimestamp_;
  bool needsKeyframe_ = true;
  std::optional<FormatKey> key_;
  std::unique_ptr<HEVCSession> session_;
};

}  // namespace zavo
