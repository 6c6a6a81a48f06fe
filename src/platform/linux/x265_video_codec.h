// HEVC encoding with x265, tuned for a screen that is watched live: the fastest preset, no
// B-frames, no look-ahead, closed GOPs of IDR pictures that the caller asks for, and parameter sets
// repeated with each of them. Pictures are BT.601 limited range, primaries and transfer BT.709,
// and the stream says so.
#pragma once

#include "platform/video_codec.h"

namespace zavo {

class X265VideoCodec : public VideoCodec {
 public:
  std::unique_ptr<VideoEncoder> makeEncoder(const VideoEncoderSettings& settings) const override;
};

}  // namespace zavo
