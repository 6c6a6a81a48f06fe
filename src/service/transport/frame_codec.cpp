#include "service/transport/frame_codec.h"

namespace zavo {

std::vector<Bytes> HelperTransportFrameDecoder::append(ByteView piece) {
  std::vector<Bytes> payloads;
  cutter_.append(piece, [&](ByteView payload) { payloads.push_back(toBytes(payload)); });
  return payloads;
}

std::vector<Bytes> HelperTransportFrameCodec::decode(ByteView frames) {
  HelperTransportFrameDecoder decoder;
  std::vector<Bytes> payloads = decoder.append(frames);
  decoder.finish();
  return payloads;
}

}  // namespace zavo
