// Compressing pictures to HEVC. The pictures are 8-bit 4:2:0; the stream states the colours they
// are in, so that any decoder shows them as the screen did.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "base/bytes.h"
#include "base/clock.h"
#include "base/error.h"

namespace zavo {

enum class VideoCodecError {
  // The encoder cannot be opened with these settings.
  hardwareUnavailable,
  encodingFailed,
};

// Planes of one picture in 4:2:0, borrowed for the length of one call.
struct VideoPicture {
  int width = 0;
  int height = 0;
  const std::uint8_t* y = nullptr;
  const std::uint8_t* u = nullptr;
  const std::uint8_t* v = nullptr;
  int strideY = 0;
  int strideU = 0;
  int strideV = 0;
  // The caller's number for the picture, which comes back with its unit.
  std::int64_t number = 0;
};

struct VideoEncoderSettings {
  // Even, at least 2.
  int width = 0;
  int height = 0;
  int framesPerSecond = 30;
  std::int64_t bitRate = 0;
  // Every picture is a keyframe that decodes by itself.
  bool intraOnly = false;
};

// One picture's output: a keyframe with its parameter sets and an IDR picture, or a picture that
// refers to earlier ones.
struct EncodedVideoUnit {
  // The number of the picture it holds.
  std::int64_t picture = 0;
  bool keyframe = false;
  // Whether it was made at or near the coarsest quantiser, which leaves the encoder little room to
  // make the next pictures smaller.
  bool coarsest = false;
  // The quantiser it was made at, on average over its picture.
  double quantizer = 0;
  // VPS, SPS and PPS, bare, for a keyframe; none otherwise.
  std::vector<Bytes> parameterSets;
  // The picture's NAL units, each behind a 32-bit big-endian length.
  Bytes bytes;
};

// One thread at a time.
class VideoEncoder {
 public:
  // How sharp a picture that stays on the screen becomes: fine enough that text shows no ringing.
  static constexpr int restQuantizer = 20;

  enum class Quality {
    // At the bit rate.
    paced,
    // A picture that will stay on the screen: at the quantiser set, else at `restQuantizer`.
    still,
  };

  virtual ~VideoEncoder() = default;

  // Takes a picture and gives out the unit of at most one: of this picture, or of the one before
  // it. An encoder may go on with a picture after the call, while its caller grabs the next, but it
  // holds no more than that one; units come out in the order of their pictures. Throws
  // `encodingFailed`.
  virtual std::optional<EncodedVideoUnit> encode(const VideoPicture& picture, bool keyframe,
                                                 Quality quality = Quality::paced) = 0;
  // The unit of the picture that the encoder still holds, once it is done, or nothing when it holds
  // none. Throws `encodingFailed`.
  virtual std::optional<EncodedVideoUnit> flush() = 0;

  // Takes effect from the next picture.
  virtual void setBitRate(std::int64_t bitRate) = 0;

  // A quantiser for the following pictures, coarser the higher, or the bit rate again for
  // nothing. For a caller that must keep each picture under a size.
  virtual void setQuantizer(std::optional<int> quantizer) = 0;
};

// Any thread.
class VideoCodec {
 public:
  virtual ~VideoCodec() = default;
  // Throws `hardwareUnavailable`.
  virtual std::unique_ptr<VideoEncoder> makeEncoder(const VideoEncoderSettings& settings) const = 0;
};

}  // namespace zavo
