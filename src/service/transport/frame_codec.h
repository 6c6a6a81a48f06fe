// Control frames for the helper's own side, with errors that give byte counts and no limit on the
// frames in one piece. Everything here throws `HelperTransportFrameError`.
#pragma once

#include <cstddef>
#include <vector>

#include "core/control/envelope.h"
#include "core/control/frame.h"

namespace zavo {

// Cuts payloads out of one stream. Used by one owner, who closes the stream when this throws.
class HelperTransportFrameDecoder {
 public:
  // The payloads that `piece` completes: all of them, or none and an error.
  std::vector<Bytes> append(ByteView piece);
  // Throws unless the stream has ended between two frames.
  void finish() { cutter_.finish(); }

  std::size_t bufferedByteCount() const { return cutter_.bufferedByteCount(); }

 private:
  FrameCutter cutter_;
};

namespace HelperTransportFrameCodec {

using ControlFrame::encode;
using ControlFrame::headerByteCount;
using HelperTransportLimits::maximumPayloadByteCount;

// Takes complete frames only.
std::vector<Bytes> decode(ByteView frames);

}  // namespace HelperTransportFrameCodec

// One value's JSON to a frame. The value's own errors pass through.
template <class Value>
struct FramedJSONCodec {
  static Bytes encode(const Value& value) {
    return HelperTransportFrameCodec::encode(json::encode(value));
  }

  static std::vector<Value> decode(ByteView frames) {
    std::vector<Value> values;
    for (const Bytes& payload : HelperTransportFrameCodec::decode(frames))
      values.push_back(json::decode<Value>(payload));
    return values;
  }
};

using HelperTransportEnvelopeCodec = FramedJSONCodec<HelperTransportEnvelope>;
using HelperTransportMessageCodec = FramedJSONCodec<SignedHelperMessage>;

}  // namespace zavo
