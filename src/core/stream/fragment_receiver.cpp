#include "core/stream/fragment_receiver.h"

#include <utility>

namespace zavo {
namespace {

using enum VideoFragmentReceiveError;

}  // namespace

void VideoFragmentReceiver::checkStart(const VideoFragment& fragment) const {
  if (fragment.offset != 0) throwError(interruptedFrame);
  if (!lastCompleted_) {
    if (!fragment.isKeyframe) throwError(keyframeRequired);
    return;
  }
  if (fragment.sequence <= *lastCompleted_) throwError(staleSequence);
  if (!fragment.isKeyframe && fragment.sequence != *lastCompleted_ + 1) throwError(skippedSequence);
}

VideoFragmentReceiverEvent VideoFragmentReceiver::accept(ByteView encodedPacket) {
  auto unit = std::exchange(partial_, std::nullopt);
  const VideoFragment fragment =
      mapErrors(malformedPacket, [&] { return VideoFragment::decode(encodedPacket); });
  if (fragment.generation != generation_) throwError(wrongGeneration);

  if (!unit) {
    checkStart(fragment);
    unit = fragment;
  } else {
    if (fragment.sequence != unit->sequence || fragment.offset == 0) throwError(interruptedFrame);
    if (fragment.totalLength != unit->totalLength || fragment.isKeyframe != unit->isKeyframe ||
        fragment.timestampMicroseconds != unit->timestampMicroseconds ||
        fragment.offset != unit->bytes.size())
      throwError(inconsistentFragment);
    append(unit->bytes, fragment.bytes);
  }

  if (unit->bytes.size() < unit->totalLength) {
    const VideoFragmentBuffering buffering{
        unit->sequence, static_cast<std::uint32_t>(unit->bytes.size()), unit->totalLength};
    partial_ = std::move(unit);
    return buffering;
  }
  lastCompleted_ = unit->sequence;
  return VideoFragmentAccessUnit{.generation = generation_,
                                 .sequence = unit->sequence,
                                 .timestampMicroseconds = unit->timestampMicroseconds,
                                 .isKeyframe = unit->isKeyframe,
                                 .bytes = std::move(unit->bytes)};
}

}  // namespace zavo
