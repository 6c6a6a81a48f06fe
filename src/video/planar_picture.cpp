#include "video/planar_picture.h"

#include <libyuv/convert_from_argb.h>
#include <libyuv/scale.h>

namespace zavo {
namespace {

std::size_t planeBytes(PictureSize size) {
  const auto luma = static_cast<std::size_t>(size.width) * static_cast<std::size_t>(size.height);
  return luma + luma / 2;
}

struct Planes {
  std::uint8_t* y;
  std::uint8_t* u;
  std::uint8_t* v;
  int strideY;
  int strideChroma;
};

Planes planesOf(std::uint8_t* base, PictureSize size) {
  const auto luma = static_cast<std::size_t>(size.width) * static_cast<std::size_t>(size.height);
  return {base, base + luma, base + luma + luma / 4, size.width, size.width / 2};
}

}  // namespace

PlanarPicture::PlanarPicture(PictureSize size) : size_(size), planes_(planeBytes(size)) {}

void PlanarPicture::convert(const ScreenPicture& source) {
  time = source.time;
  const Planes out = planesOf(planes_.data(), size_);
  // Even sides for the chroma planes; a stray last column or row of an odd source is dropped.
  const PictureSize even{source.width & ~1, source.height & ~1};
  if (even == size_) {
    libyuv::ARGBToI420(source.pixels, source.stride, out.y, out.strideY, out.u, out.strideChroma,
                       out.v, out.strideChroma, size_.width, size_.height);
    return;
  }
  // Converted first and scaled after: the planes hold less than half the bytes.
  unscaled_.resize(planeBytes(even));
  const Planes full = planesOf(unscaled_.data(), even);
  libyuv::ARGBToI420(source.pixels, source.stride, full.y, full.strideY, full.u, full.strideChroma,
                     full.v, full.strideChroma, even.width, even.height);
  libyuv::I420Scale(full.y, full.strideY, full.u, full.strideChroma, full.v, full.strideChroma,
                    even.width, even.height, out.y, out.strideY, out.u, out.strideChroma, out.v,
                    out.strideChroma, size_.width, size_.height, libyuv::kFilterBox);
}

VideoPicture PlanarPicture::view() const {
  const Planes p = planesOf(const_cast<std::uint8_t*>(planes_.data()), size_);
  return {.width = size_.width,
          .height = size_.height,
          .y = p.y,
          .u = p.u,
          .v = p.v,
          .strideY = p.strideY,
          .strideU = p.strideChroma,
          .strideV = p.strideChroma};
}

}  // namespace zavo
