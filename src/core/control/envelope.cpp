#include "core/control/envelope.h"

namespace zavo {
namespace {

using Kind = HelperTransportEnvelope::Kind;
using Value = HelperTransportEnvelope::Value;

static_assert(allCases<Kind>().size() == std::variant_size_v<Value>);

struct EnvelopeOnTheWire {
  Kind kind;
  // The carried value's own JSON text.
  Bytes payload;

  static constexpr auto jsonFields() {
    using Self = EnvelopeOnTheWire;
    return std::tuple{
        json::Field{"kind", &Self::kind},
        json::Field{"payload", &Self::payload},
    };
  }
};

template <class... Alternatives>
constexpr auto decodersOf(std::type_identity<std::variant<Alternatives...>>) {
  return std::array{
      +[](ByteView payload) { return Value(json::decode<Alternatives>(payload)); }...};
}

constexpr auto decoders = decodersOf(std::type_identity<Value>());

}  // namespace

HelperTransportEnvelope HelperTransportEnvelope::fromJSON(const json::Value& object) {
  const auto wire = json::read<EnvelopeOnTheWire>(object);
  return {decoders[static_cast<std::size_t>(wire.kind)](wire.payload)};
}

void HelperTransportEnvelope::toJSON(json::Writer& writer) const {
  const auto encode = [](const auto& carried) { return json::encode(carried); };
  json::write(writer, EnvelopeOnTheWire{kind(), std::visit(encode, value)});
}

}  // namespace zavo
