// The control frame: a 32-bit big-endian length, then that many bytes. Both control decoders are
// built on the cutter here. Used by one owner at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <variant>

#include "base/bytes.h"
#include "base/error.h"
#include "core/wire/vocabulary.h"

namespace zavo {

struct HelperTransportFrameError {
  struct FrameTooLarge {
    std::size_t actualByteCount;
    std::size_t maximumByteCount;
    bool operator==(const FrameTooLarge&) const = default;
  };
  struct TruncatedHeader {
    std::size_t availableByteCount;
    bool operator==(const TruncatedHeader&) const = default;
  };
  struct TruncatedPayload {
    std::size_t expectedByteCount;
    std::size_t actualByteCount;
    bool operator==(const TruncatedPayload&) const = default;
  };
  enum Plain : std::uint8_t { emptyFrame };
  using Case = std::variant<FrameTooLarge, TruncatedHeader, TruncatedPayload, Plain>;

  Case value;

  bool operator==(const HelperTransportFrameError&) const = default;
};

std::string describe(const HelperTransportFrameError& error);
[[noreturn]] void throwError(HelperTransportFrameError::Case value);

namespace ControlFrame {

inline constexpr std::size_t headerByteCount = 4;
inline constexpr std::size_t maximumByteCount =
    headerByteCount + HelperTransportLimits::maximumPayloadByteCount;

// Throws `emptyFrame` or `frameTooLarge`.
Bytes encode(ByteView payload);

}  // namespace ControlFrame

// Holds at most one incomplete frame, and nothing after it has thrown.
class FrameCutter {
 public:
  // Calls `onPayload` for each frame that `piece` completes; the view lasts for that call.
  // A bad length throws as soon as its four bytes are there.
  void append(ByteView piece, const std::function<void(ByteView)>& onPayload);

  // Throws unless the stream has ended between two frames.
  void finish();

  std::size_t bufferedByteCount() const { return buffer_.size(); }

 private:
  // Moves bytes over from `piece` until the buffer has `count`; false if they run out first.
  bool fillTo(std::size_t count, ByteView& piece);

  Bytes buffer_;
};

}  // namespace zavo
