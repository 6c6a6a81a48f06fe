// Envelopes as control frames, for peers that need to know only that a stream is broken, not how.
// Everything here throws `HelperControlEnvelopeError`.
#pragma once

#include <cstddef>
#include <vector>

#include "core/control/envelope.h"
#include "core/control/frame.h"

namespace zavo {

enum class HelperControlEnvelopeError { malformed, oversized, emptyFrame };

namespace HelperControlEnvelopeCodec {

using ControlFrame::headerByteCount;
using HelperTransportLimits::maximumPayloadByteCount;

Bytes encodeFrame(const HelperTransportEnvelope& envelope);
HelperTransportEnvelope decodePayload(ByteView document);

}  // namespace HelperControlEnvelopeCodec

// Cuts envelopes out of one stream. Used by one owner, who closes the stream when this throws.
class HelperControlEnvelopeDecoder {
 public:
  static constexpr std::size_t maximumEnvelopesPerChunk = 8;

  // The envelopes that `chunk` completes: all of them, or none and an error.
  std::vector<HelperTransportEnvelope> append(ByteView chunk);

  // Throws `malformed` unless the stream has ended between two frames.
  void finish();

  std::size_t bufferedByteCount() const { return cutter_.bufferedByteCount(); }

 private:
  FrameCutter cutter_;
};

}  // namespace zavo
