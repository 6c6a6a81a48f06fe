// The records of a stream connection: a 32-bit big-endian length of what follows, a kind byte, and
// the payload. The helper sends one challenge and then fragments; the device sends one proof.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/bytes.h"
#include "base/error.h"

namespace zavo {

enum class VideoStreamRecordError {
  invalidPayloadLength,
  chunkTooLarge,
  invalidLength,
  unknownKind,
  tooManyRecords,
  decoderFailed,
};

class VideoStreamRecord {
 public:
  enum class Kind : std::uint8_t { challenge = 1, proof = 2, fragment = 3 };

  static constexpr std::size_t headerByteCount = 5;
  static constexpr std::size_t maximumMessagePayload = 16'384;
  static constexpr std::size_t maximumFragmentPayload = 65'580;

  static std::size_t payloadLimit(Kind kind) {
    return kind == Kind::fragment ? maximumFragmentPayload : maximumMessagePayload;
  }

  // Throws `invalidPayloadLength` for an empty payload or one above the kind's limit.
  VideoStreamRecord(Kind kind, Bytes payload);

  Kind kind() const { return kind_; }
  const Bytes& payload() const { return payload_; }
  Bytes encoded() const;

  bool operator==(const VideoStreamRecord&) const = default;

 private:
  Kind kind_;
  Bytes payload_;
};

// Cuts a received byte stream into records. Once it has refused the stream it refuses every
// further call.
class VideoStreamRecordDecoder {
 public:
  static constexpr std::size_t maximumChunkByteCount = 262'144;
  static constexpr std::size_t maximumRecordsPerChunk = 256;

  // The records that `chunk` completes, in order. Throws `VideoStreamRecordError`.
  std::vector<VideoStreamRecord> append(ByteView chunk);

  // The bytes of a record that has not been completed yet.
  std::size_t bufferedByteCount() const { return buffer_.size(); }

 private:
  Bytes buffer_;
  bool failed_ = false;
};

}  // namespace zavo
