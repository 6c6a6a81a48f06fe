// The payloads of `canvasRequest` and `canvasResponse`. The canvas is the one virtual display that
// the helper makes for a device. Plain records; the canvas controller applies the rules.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/wire/json.h"

namespace zavo {

// In points. A HiDPI point is 2 x 2 pixels.
struct HelperCanvasSize {
  static constexpr std::int64_t minimumLogicalDimension = 320;
  static constexpr std::int64_t maximumLogicalDimension = 2'560;
  static constexpr std::int64_t maximumBackingDimension = 4'096;
  static constexpr double minimumAspectRatio = 0.4;
  static constexpr double maximumAspectRatio = 3.0;

  std::int64_t width = 0;
  std::int64_t height = 0;
  bool hiDPI = false;

  bool isValid() const;

  bool operator==(const HelperCanvasSize&) const = default;

  static constexpr auto jsonFields() {
    using Self = HelperCanvasSize;
    return std::tuple{
        json::Field{"width", &Self::width},
        json::Field{"height", &Self::height},
        json::Field{"hiDPI", &Self::hiDPI},
    };
  }
};

struct HelperCanvasState {
  // The display's UUID.
  std::string displayID;
  std::uint32_t vncDisplayID = 0;
  // Names this incarnation of the canvas; the device echoes it in later requests.
  std::string generation;
  HelperCanvasSize size;
  std::int64_t pixelWidth = 0;
  std::int64_t pixelHeight = 0;

  bool operator==(const HelperCanvasState&) const = default;

  static constexpr auto jsonFields() {
    using Self = HelperCanvasState;
    return std::tuple{
        json::Field{"displayID", &Self::displayID},
        json::Field{"vncDisplayID", &Self::vncDisplayID},
        json::Field{"generation", &Self::generation},
        json::Field{"size", &Self::size},
        json::Field{"pixelWidth", &Self::pixelWidth},
        json::Field{"pixelHeight", &Self::pixelHeight},
    };
  }
};

struct HelperCanvasRequest {
  enum class Operation { status, configure, close };

  static constexpr std::uint16_t currentVersion = 1;

  std::uint16_t version = currentVersion;
  Operation operation{};
  std::optional<std::string> generation;
  std::optional<HelperCanvasSize> size;

  bool operator==(const HelperCanvasRequest&) const = default;

  static constexpr auto jsonFields() {
    using Self = HelperCanvasRequest;
    return std::tuple{
        json::Field{"version", &Self::version},
        json::Field{"operation", &Self::operation},
        json::Field{"generation", &Self::generation},
        json::Field{"size", &Self::size},
    };
  }
};

enum class HelperCanvasStatus { ready, closed, stale, busy, unavailable, failed };

struct HelperCanvasResponse {
  HelperCanvasStatus status{};
  std::optional<HelperCanvasState> state;

  bool operator==(const HelperCanvasResponse&) const = default;

  static constexpr auto jsonFields() {
    using Self = HelperCanvasResponse;
    return std::tuple{
        json::Field{"status", &Self::status},
        json::Field{"state", &Self::state},
    };
  }
};

}  // namespace zavo
