// A picture as the HEVC decoder put it out: 8-bit 4:2:0 planes, with the colours that the stream
// states. Copies share the picture. Any thread.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace zavo {

class DecodedPicture {
 public:
  struct Frame;

  explicit DecodedPicture(std::shared_ptr<const Frame> frame) : frame_(std::move(frame)) {}

  int width() const;
  int height() const;
  // The picture as 32-bit BGRA, converted with the matrix and range the stream gave.
  std::vector<std::uint8_t> bgra() const;
  // Its luma plane, row after row without padding.
  std::vector<std::uint8_t> luma() const;

 private:
  std::shared_ptr<const Frame> frame_;
};

}  // namespace zavo
