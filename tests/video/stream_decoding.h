// Takes a capture's deliveries apart again as a device would: reassembly, unpacking, decoding.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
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

// How far a decoded picture is from the drawn one, in mean absolute difference per channel.
inline double meanDifference(const std::vector<std::uint8_t>& bgra,
                             const std::vector<std::uint32_t>& rgb) {
  double total = 0;
  for (std::size_t pixel = 0; pixel < rgb.size(); ++pixel)
    for (int channel = 0; channel < 3; ++channel)
      total += std::abs(static_cast<int>(bgra[pixel * 4 + static_cast<std::size_t>(channel)]) -
                        static_cast<int>(rgb[pixel] >> (8 * channel) & 0xff));
  return total / (static_cast<double>(rgb.size()) * 3);
}

}  // namespace zavo
