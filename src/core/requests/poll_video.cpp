#include "core/requests/poll_video.h"

namespace zavo {
namespace {

// The standard profile is left out, so that such a request suits a peer that knows no profiles.
struct RequestOnTheWire {
  HelperVideoAction action;
  std::optional<std::uint64_t> afterSequence;
  std::optional<HelperVideoProfile> profile;
  std::optional<std::int64_t> targetBitRate;

  static constexpr auto jsonFields() {
    using Self = RequestOnTheWire;
    return std::tuple{
        json::Field{"action", &Self::action},
        json::Field{"afterSequence", &Self::afterSequence},
        json::Field{"profile", &Self::profile},
        json::Field{"targetBitRate", &Self::targetBitRate},
    };
  }
};

}  // namespace

HelperVideoRequest HelperVideoRequest::fromJSON(const json::Value& object) {
  const auto wire = json::read<RequestOnTheWire>(object);
  HelperVideoRequest request{.action = wire.action,
                             .afterSequence = wire.afterSequence,
                             .profile = wire.profile.value_or(HelperVideoProfile::standard)};
  if (wire.targetBitRate) request.targetBitRate = *wire.targetBitRate;
  return request;
}

void HelperVideoRequest::toJSON(json::Writer& writer) const {
  RequestOnTheWire wire{
      .action = action, .afterSequence = afterSequence, .targetBitRate = targetBitRate};
  if (profile != HelperVideoProfile::standard) wire.profile = profile;
  json::write(writer, wire);
}

}  // namespace zavo
