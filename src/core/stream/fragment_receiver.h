// Puts the access units of one stream generation back together from their ZVFR pieces, and holds
// the sender to the stream's order: a keyframe first, each delta unit the next in sequence, a
// keyframe free to skip ahead, and the pieces of a unit in order without gaps. One per stream, on
// the device's side; one thread at a time.
#pragma once

#include <cstdint>
#include <optional>
#include <variant>

#include "core/stream/video_fragment.h"

namespace zavo {

enum class VideoFragmentReceiveError {
  malformedPacket,
  wrongGeneration,
  keyframeRequired,
  staleSequence,
  skippedSequence,
  interruptedFrame,
  inconsistentFragment,
};

struct VideoFragmentAccessUnit {
  std::uint64_t generation = 0;
  std::uint64_t sequence = 0;
  std::uint64_t timestampMicroseconds = 0;
  bool isKeyframe = false;
  // The whole ZVAP packet.
  Bytes bytes;
};

struct VideoFragmentBuffering {
  std::uint64_t sequence = 0;
  std::uint32_t receivedByteCount = 0;
  std::uint32_t totalByteCount = 0;
};

using VideoFragmentReceiverEvent = std::variant<VideoFragmentBuffering, VideoFragmentAccessUnit>;

class VideoFragmentReceiver {
 public:
  explicit VideoFragmentReceiver(std::uint64_t generation) : generation_(generation) {}

  // Throws `VideoFragmentReceiveError`; the unit in progress is then dropped.
  VideoFragmentReceiverEvent accept(ByteView encodedPacket);

 private:
  void checkStart(const VideoFragment& fragment) const;

  std::uint64_t generation_;
  std::optional<std::uint64_t> lastCompleted_;
  std::optional<VideoFragment> partial_;
};

}  // namespace zavo
