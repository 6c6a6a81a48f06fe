#include "core/stream/video_stream_record.h"

#include <algorithm>

namespace zavo {
namespace {

using enum VideoStreamRecordError;
using Kind = VideoStreamRecord::Kind;

constexpr std::size_t lengthByteCount = 4;

bool isKnown(std::uint8_t kind) {
  return kind >= static_cast<std::uint8_t>(Kind::challenge) &&
         kind <= static_cast<std::uint8_t>(Kind::fragment);
}

}  // namespace

VideoStreamRecord::VideoStreamRecord(Kind kind, Bytes payload)
    : kind_(kind), payload_(std::move(payload)) {
  if (payload_.empty() || payload_.size() > payloadLimit(kind_)) throwError(invalidPayloadLength);
}

Bytes VideoStreamRecord::encoded() const {
  Bytes bytes;
  bytes.reserve(headerByteCount + payload_.size());
  appendBigEndian(bytes, static_cast<std::uint32_t>(1 + payload_.size()));
  bytes.push_back(static_cast<std::uint8_t>(kind_));
  append(bytes, payload_);
  return bytes;
}

std::vector<VideoStreamRecord> VideoStreamRecordDecoder::append(ByteView chunk) {
  if (failed_) throwError(decoderFailed);
  // Whatever goes wrong below leaves the stream unreadable from here on.
  failed_ = true;
  if (chunk.size() > maximumChunkByteCount) throwError(chunkTooLarge);
  zavo::append(buffer_, chunk);

  std::vector<VideoStreamRecord> records;
  ByteView rest = buffer_;
  while (rest.size() >= VideoStreamRecord::headerByteCount) {
    const auto length = readBigEndian<std::uint32_t>(rest);
    if (length < 2 || length > 1 + VideoStreamRecord::maximumFragmentPayload)
      throwError(invalidLength);
    const std::uint8_t kindByte = rest[lengthByteCount];
    if (!isKnown(kindByte)) throwError(unknownKind);
    const auto kind = static_cast<Kind>(kindByte);
    if (length - 1 > VideoStreamRecord::payloadLimit(kind)) throwError(invalidLength);
    if (rest.size() < lengthByteCount + length) break;
    if (records.size() == maximumRecordsPerChunk) throwError(tooManyRecords);
    const ByteView payload = rest.subspan(VideoStreamRecord::headerByteCount, length - 1);
    records.emplace_back(kind, toBytes(payload));
    rest = rest.subspan(lengthByteCount + length);
  }
  buffer_.erase(buffer_.begin(), buffer_.end() - static_cast<std::ptrdiff_t>(rest.size()));
  failed_ = false;
  return records;
}

}  // namespace zavo
