// Decodes the pictures of poll-mode video: each `HelperVideoFrame` is a whole IDR access unit with
// its own parameter sets, so each decodes by itself. One decoder session lasts while the size and
// the parameter sets stay the same. One thread at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "companion/decoded_picture.h"
#include "core/requests/video_frame.h"

namespace zavo {

class HEVCSession;

enum class HEVCVideoErrorCase {
  decoderCreationFailed,
  sampleCreationFailed,
  decodeRejected,
  invalidParameterSets,
  dimensionMismatch,
  hardwareUnavailable,
  decodeTimedOut,
  invalidOutput,
  imageConversionFailed,
};

struct HEVCVideoError {
  HEVCVideoErrorCase code;
  // The library's status, for the first three.
  int status = 0;

  bool operator==(const HEVCVideoError&) const = default;
};

std::string describe(const HEVCVideoError& error);
[[noreturn]] void throwError(HEVCVideoError error);

struct DecodedVideoFrame {
  DecodedPicture picture;
  // The picture as 32-bit BGRA, rows without padding.
  std::vector<std::uint8_t> image;
  // Decoding and conversion together.
  double decodingMilliseconds = 0;
  // This platform's codec is the one there is: it counts as the hardware.
  bool hardwareAccelerated = true;
};

class HEVCFrameDecoder {
 public:
  HEVCFrameDecoder();
  ~HEVCFrameDecoder();

  // Throws the frame's `HelperVideoValidationError`, or `HEVCVideoError`.
  DecodedVideoFrame decode(const HelperVideoFrame& frame);
  void reset();

 private:
  struct FormatKey {
    std::int64_t width = 0;
    std::int64_t height = 0;
    std::vector<Bytes> parameterSets;
    bool operator==(const FormatKey&) const = default;
  };

  std::unique_ptr<HEVCSession> session_;
  std::optional<FormatKey> formatKey_;
};

}  // namespace zavo
