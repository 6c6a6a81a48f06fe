// The payloads of `displayRequest` and `displayResponse`: listing the displays and switching the
// mode of one. Plain records; the display controller applies the rules.
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/wire/json.h"

namespace zavo {

struct HelperDisplayMode {
  std::uint32_t id = 0;
  // In points.
  std::int64_t width = 0;
  std::int64_t height = 0;
  std::int64_t pixelWidth = 0;
  std::int64_t pixelHeight = 0;
  // In hertz.
  double refreshRate = 0;

  bool isHiDPI() const { return width < pixelWidth || height < pixelHeight; }

  auto operator<=>(const HelperDisplayMode&) const = default;

  static constexpr auto jsonFields() {
    using Self = HelperDisplayMode;
    return std::tuple{
        json::Field{"id", &Self::id},
        json::Field{"width", &Self::width},
        json::Field{"height", &Self::height},
        json::Field{"pixelWidth", &Self::pixelWidth},
        json::Field{"pixelHeight", &Self::pixelHeight},
        json::Field{"refreshRate", &Self::refreshRate},
    };
  }
};

struct HelperDisplay {
  // The display's UUID.
  std::string id;
  std::string name;
  std::optional<std::uint32_t> vncDisplayID;
  bool isMain = false;
  HelperDisplayMode currentMode;
  std::vector<HelperDisplayMode> modes;

  bool operator==(const HelperDisplay&) const = default;

  static constexpr auto jsonFields() {
    using Self = HelperDisplay;
    return std::tuple{
        json::Field{"id", &Self::id},
        json::Field{"name", &Self::name},
        json::Field{"vncDisplayID", &Self::vncDisplayID},
        json::Field{"isMain", &Self::isMain},
        json::Field{"currentMode", &Self::currentMode},
        json::Field{"modes", &Self::modes},
    };
  }
};

struct HelperDisplayCatalog {
  // Changes whenever the displays or their modes do.
  std::string generation;
  std::vector<HelperDisplay> displays;

  bool operator==(const HelperDisplayCatalog&) const = default;

  static constexpr auto jsonFields() {
    using Self = HelperDisplayCatalog;
    return std::tuple{
        json::Field{"generation", &Self::generation},
        json::Field{"displays", &Self::displays},
    };
  }
};

struct HelperDisplayRequest {
  enum class Operation { list, apply };

  static constexpr std::uint16_t currentVersion = 1;

  std::uint16_t version = currentVersion;
  Operation operation{};
  std::optional<std::string> generation;
  std::optional<std::string> displayID;
  std::optional<HelperDisplayMode> mode;

  bool operator==(const HelperDisplayRequest&) const = default;

  static constexpr auto jsonFields() {
    using Self = HelperDisplayRequest;
    return std::tuple{
        json::Field{"version", &Self::version},
        json::Field{"operation", &Self::operation},
        json::Field{"generation", &Self::generation},
        json::Field{"displayID", &Self::displayID},
        json::Field{"mode", &Self::mode},
    };
  }
};

enum class HelperDisplayStatus { listed, applied, stale, unavailable, failed };

struct HelperDisplayResponse {
  HelperDisplayStatus status{};
  std::optional<HelperDisplayCatalog> catalog;

  bool operator==(const HelperDisplayResponse&) const = default;

  static constexpr auto jsonFields() {
    using Self = HelperDisplayResponse;
    return std::tuple{
        json::Field{"status", &Self::status},
        json::Field{"catalog", &Self::catalog},
    };
  }
};

}  // namespace zavo
