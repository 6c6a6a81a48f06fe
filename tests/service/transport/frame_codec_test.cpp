#include "service/transport/frame_codec.h"

#include "support/errors.h"
#include "support/samples.h"

namespace zavo {
namespace {

using Fault = HelperTransportFrameError;
using namespace HelperTransportFrameCodec;

TEST(FrameCodec, FramesOneByteToOneMebibyte) {
  const Bytes largest = encode(Bytes(1'048'576));
  EXPECT_EQ(hex(ByteView(largest).first(4)), "00100000");
  EXPECT_EQ(decode(largest + encode(Bytes{7})), (std::vector{Bytes(1'048'576), Bytes{7}}));
  EXPECT_TRUE(decode({}).empty());
  EXPECT_ERROR(encode(Bytes(1'048'577)), Fault::FrameTooLarge{1'048'577, 1'048'576});
  EXPECT_ERROR(encode({}), Fault::emptyFrame);
}

TEST(FrameCodec, SaysHowAStreamIsBroken) {
  const std::pair<Bytes, Fault::Case> cases[] = {
      {{0, 0, 0, 0, 1}, Fault::emptyFrame},
      {{0, 0x10, 0, 1}, Fault::FrameTooLarge{1'048'577, 1'048'576}},
      {{0, 0, 0}, Fault::TruncatedHeader{3}},
      {{0, 0, 0, 10, 1, 2, 3, 4}, Fault::TruncatedPayload{10, 4}},
  };
  for (const auto& [tail, fault] : cases) EXPECT_ERROR(decode(sample::frames(1) + tail), fault);
}

TEST(FrameCodec, DecodesAnyNumberOfValuesOrNone) {
  EXPECT_EQ(HelperTransportEnvelopeCodec::decode(sample::frames(20)).back(), sample::envelope(19));
  const Bytes frame = HelperTransportMessageCodec::encode(sample::message());
  EXPECT_EQ(HelperTransportMessageCodec::decode(frame), std::vector{sample::message()});
  EXPECT_THROW(HelperTransportMessageCodec::decode(frame + sample::frameOf("{}")),
               json::DecodingError);
}

}  // namespace
}  // namespace zavo
