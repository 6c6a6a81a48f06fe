#include "canvas/display_snapshot.h"

#include <cmath>
#include <tuple>

#include "core/wire/json_value.h"
#include "core/wire/json_writer.h"

namespace zavo {
namespace {

template <class Number>
void put(json::Writer& writer, std::string_view key, Number value) {
  writer.key(key);
  if constexpr (std::is_floating_point_v<Number>)
    writer.number(value);
  else
    writer.integer(value);
}

constexpr auto fields() {
  using S = DisplaySnapshot;
  return std::tuple{
      std::pair{"displayID", &S::displayID},
      std::pair{"width", &S::width},
      std::pair{"height", &S::height},
      std::pair{"pixelWidth", &S::pixelWidth},
      std::pair{"pixelHeight", &S::pixelHeight},
      std::pair{"refreshRate", &S::refreshRate},
      std::pair{"boundsX", &S::boundsX},
      std::pair{"boundsY", &S::boundsY},
      std::pair{"boundsWidth", &S::boundsWidth},
      std::pair{"boundsHeight", &S::boundsHeight},
      std::pair{"main", &S::main},
      std::pair{"mirrorOf", &S::mirrorOf},
      std::pair{"active", &S::active},
      std::pair{"vendor", &S::vendor},
      std::pair{"product", &S::product},
      std::pair{"serial", &S::serial},
  };
}

}  // namespace

std::optional<DisplaySnapshot> DisplaySnapshot::of(const OnlineDisplay& display) {
  if (!display.currentMode || display.uuid.empty()) return std::nullopt;
  const DisplayModeInfo& mode = *display.currentMode;
  return DisplaySnapshot{
      .uuid = display.uuid,
      .displayID = display.id,
      .width = static_cast<std::uint32_t>(mode.width),
      .height = static_cast<std::uint32_t>(mode.height),
      .pixelWidth = static_cast<std::uint32_t>(mode.pixelWidth),
      .pixelHeight = static_cast<std::uint32_t>(mode.pixelHeight),
      .refreshRate = mode.refreshRate,
      .boundsX = display.bounds.x,
      .boundsY = display.bounds.y,
      .boundsWidth = display.bounds.width,
      .boundsHeight = display.bounds.height,
      .main = display.isMain ? 1U : 0U,
      .mirrorOf = display.mirrorOf,
      .active = display.active ? 1U : 0U,
      .vendor = display.vendor,
      .product = display.product,
      .serial = display.serial,
  };
}

Bytes encodeSnapshots(const std::vector<DisplaySnapshot>& snapshots) {
  json::Writer writer;
  writer.beginArray();
  for (const DisplaySnapshot& snapshot : snapshots) {
    writer.beginObject();
    writer.key("uuid");
    writer.text(snapshot.uuid);
    std::apply(
        [&](const auto&... field) { (put(writer, field.first, snapshot.*field.second), ...); },
        fields());
    writer.endObject();
  }
  writer.endArray();
  return std::move(writer).finish();
}

std::optional<std::vector<DisplaySnapshot>> decodeSnapshots(ByteView document) {
  try {
    const json::Value list = json::Value::parse(document);
    std::vector<DisplaySnapshot> snapshots;
    for (const json::Value& entry : list.elements()) {
      entry.requireObject();
      DisplaySnapshot snapshot;
      snapshot.uuid = entry["uuid"].text();
      std::apply(
          [&](const auto&... field) {
            ((snapshot.*field.second =
                  entry[field.first]
                      .template number<std::remove_cvref_t<decltype(snapshot.*field.second)>>()),
             ...);
          },
          fields());
      snapshots.push_back(std::move(snapshot));
    }
    return snapshots;
  } catch (const json::DecodingError&) {
    return std::nullopt;
  }
}

}  // namespace zavo
