#include "core/control/frame.h"

#include <fmt/core.h>

#include <utility>

#include "base/overloaded.h"

namespace zavo {
namespace {

using ControlFrame::headerByteCount;
using HelperTransportLimits::maximumPayloadByteCount;
using Family = HelperTransportFrameError;

std::uint32_t checkedLength(std::size_t length) {
  if (length == 0) throwError(Family::emptyFrame);
  if (length > maximumPayloadByteCount)
    throwError(Family::FrameTooLarge{length, maximumPayloadByteCount});
  return static_cast<std::uint32_t>(length);
}

}  // namespace

std::string describe(const HelperTransportFrameError& error) {
  return std::visit(
      Overloaded{
          [](Family::FrameTooLarge e) {
            return fmt::format("frameTooLarge(actualByteCount: {}, maximumByteCount: {})",
                               e.actualByteCount, e.maximumByteCount);
          },
          [](Family::TruncatedHeader e) {
            return fmt::format("truncatedHeader(availableByteCount: {})", e.availableByteCount);
          },
          [](Family::TruncatedPayload e) {
            return fmt::format("truncatedPayload(expectedByteCount: {}, actualByteCount: {})",
                               e.expectedByteCount, e.actualByteCount);
          },
          [](Family::Plain e) { return describe(e); },
      },
      error.value);
}

void throwError(HelperTransportFrameError::Case value) { throw Error(Family{value}); }

Bytes ControlFrame::encode(ByteView payload) {
  const std::uint32_t length = checkedLength(payload.size());
  Bytes frame;
  frame.reserve(headerByteCount + length);
  appendBigEndian(frame, length);
  append(frame, payload);
  return frame;
}

void FrameCutter::append(ByteView piece, const std::function<void(ByteView)>& onPayload) {
  try {
    while (fillTo(headerByteCount, piece) &&
           fillTo(headerByteCount + checkedLength(readBigEndian<std::uint32_t>(buffer_)), piece)) {
      onPayload(ByteView(buffer_).subspan(headerByteCount));
      buffer_.clear();
    }
  } catch (...) {
    buffer_.clear();
    throw;
  }
}

void FrameCutter::finish() {
  const Bytes rest = std::exchange(buffer_, {});
  if (rest.empty()) return;
  if (rest.size() < headerByteCount) throwError(Family::TruncatedHeader{rest.size()});
  throwError(Family::TruncatedPayload{.expectedByteCount = readBigEndian<std::uint32_t>(rest),
                                      .actualByteCount = rest.size() - headerByteCount});
}

bool FrameCutter::fillTo(std::size_t count, ByteView& piece) {
  buffer_.reserve(count);
  if (buffer_.size() < count) zavo::append(buffer_, takeUpTo(piece, count - buffer_.size()));
  return buffer_.size() >= count;
}

}  // namespace zavo
