// Takes a capture's deliveries apart again as a device would: reassembly, unpacking, decoding.
#pragma once

#include <gtest/gtest.h>

#include <optional>

#include "companion/continuous_hevc_decoder.h"
#include "core/stream/fragment_receiver.h"
#include "video/continuous_video_capture.h"

namespace zavo {

class StreamDecoding {
 public:
  explicit StreamDecoding(std::uint64_t generation) : receiver_(generation) {}

  // The unit that the delivery carries, decoded.
  ContinuousDecodedFrame decode(const ContinuousVideoCapture::Delivery& delivery) {
    std::optional<VideoFragmentAccessUnit> whole;
    for (const VideoFragment& fragment : delivery.fragments)
      if (auto event = receiver_.accept(fragment.encoded());
          auto* unit = std::get_if<VideoFragmentAccessUnit>(&event))
        whole = std::move(*unit);
    if (!whole) throw std::runtime_error("delivery without a whole unit");
    last = ContinuousAccessUnitCodec::decode(whole->bytes, whole->sequence,
                                             whole->timestampMicroseconds);
    return decoder_.decode(last);
  }

  ContinuousHEVCAccessUnit last;

 private:
  VideoFragmentReceiver receiver_;
  ContinuousHEVCDecoder decoder_;
};

}  // namespace zavo
