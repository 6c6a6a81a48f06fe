#include "core/control/envelope_codec.h"

namespace zavo {
namespace {

using enum HelperControlEnvelopeError;

decltype(auto) mapFrameErrors(auto operation) {
  try {
    return operation();
  } catch (const Error<HelperTransportFrameError>& error) {
    const auto& fault = error.code().value;
    if (std::holds_alternative<HelperTransportFrameError::FrameTooLarge>(fault))
      throwError(oversized);
    throwError(emptyFrame);
  }
}

}  // namespace

Bytes HelperControlEnvelopeCodec::encodeFrame(const HelperTransportEnvelope& envelope) {
  const Bytes document = mapErrors(malformed, [&] { return json::encode(envelope); });
  return mapFrameErrors([&] { return ControlFrame::encode(document); });
}

HelperTransportEnvelope HelperControlEnvelopeCodec::decodePayload(ByteView document) {
  if (document.size() > maximumPayloadByteCount) throwError(malformed);
  return mapErrors(malformed, [&] { return json::decode<HelperTransportEnvelope>(document); });
}

std::vector<HelperTransportEnvelope> HelperControlEnvelopeDecoder::append(ByteView chunk) {
  if (chunk.size() > ControlFrame::maximumByteCount) throwError(oversized);
  std::vector<HelperTransportEnvelope> envelopes;
  mapFrameErrors([&] {
    cutter_.append(chunk, [&](ByteView payload) {
      if (envelopes.size() == maximumEnvelopesPerChunk) throwError(oversized);
      envelopes.push_back(HelperControlEnvelopeCodec::decodePayload(payload));
    });
  });
  return envelopes;
}

void HelperControlEnvelopeDecoder::finish() {
  mapErrors(malformed, [&] { cutter_.finish(); });
}

}  // namespace zavo
