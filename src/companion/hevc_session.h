// One HEVC decoder of libavcodec, opened for one set of parameter sets: it takes a picture's NAL
// units and gives its picture at once. One thread at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "base/bytes.h"
#include "companion/decoded_picture.h"

namespace zavo {

class HEVCSession {
 public:
  enum class Outcome { ok, unavailable, creationFailed, rejected, noPicture };

  struct Result {
    Outcome outcome = Outcome::ok;
    // The library's status for a failure.
    int status = 0;
    std::shared_ptr<const DecodedPicture::Frame> picture;
  };

  // Opens the decoder; `outcome` says whether it could. The sets are VPS, SPS and PPS in order.
  static std::unique_ptr<HEVCSession> open(const std::vector<Bytes>& parameterSets,
                                           Result& outcome);
  ~HEVCSession();
  HEVCSession(const HEVCSession&) = delete;
  HEVCSession& operator=(const HEVCSession&) = delete;

  // `nalUnits` are behind 32-bit lengths; a keyframe's parameter sets go in front of them.
  Result decode(ByteView nalUnits, bool withParameterSets);

 private:
  struct Context;
  HEVCSession(std::unique_ptr<Context> context, std::vector<Bytes> parameterSets);

  std::unique_ptr<Context> context_;
  std::vector<Bytes> parameterSets_;
};

// What a failure status of the library says went wrong: the data, the decoder's presence, or the
// decoder itself.
enum class HEVCStatusKind { badData, unavailable, malfunction, other };
HEVCStatusKind statusKind(int status);

// The sets as VPS, SPS and PPS, or nothing unless there is exactly one of each.
std::optional<std::vector<Bytes>> orderedParameterSets(const std::vector<Bytes>& sets);

}  // namespace zavo
