// The payload of a `healthResponse`: who the helper is and what it serves.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>

#include "core/wire/identity.h"
#include "core/wire/vocabulary.h"

namespace zavo {

enum class HelperCapability { textInjection, fileTransfer, remoteWakeRelay, deviceDiscovery };

enum class HelperAccessibilityPermission { granted, denied, unknown };

struct HelperHealthReport {
  struct ByWireName {
    bool operator()(HelperCapability a, HelperCapability b) const {
      return rawValue(a) < rawValue(b);
    }
  };

  HelperIdentity helperIdentity;
  std::uint16_t protocolVersion = HelperProtocolVersion::current;
  std::string serviceVersion;
  std::set<HelperCapability, ByWireName> capabilities;
  HelperAccessibilityPermission accessibilityPermission = HelperAccessibilityPermission::unknown;
  // A feature without a version is not offered.
  std::optional<std::uint16_t> fileDownloadVersion;
  std::optional<std::uint16_t> videoVersion;
  std::optional<std::uint16_t> videoProfilesVersion;
  std::optional<std::uint16_t> videoStreamVersion;
  std::optional<std::uint16_t> videoDiagnosticsVersion;
  std::optional<std::uint16_t> displayControlVersion;
  std::optional<std::uint16_t> canvasControlVersion;
  std::optional<std::string> tailscaleAddress;
  Date reportedAt;

  // Exactly 1: a later version of a feature is one that this code does not speak.
  bool supportsAuthenticatedVideoStream() const { return videoStreamVersion == 1; }
  bool supportsVideoDiagnostics() const {
    return supportsAuthenticatedVideoStream() && videoDiagnosticsVersion == 1;
  }
  bool supportsDisplayControl() const { return displayControlVersion == 1; }
  bool supportsCanvasControl() const { return canvasControlVersion == 1; }

  bool operator==(const HelperHealthReport&) const = default;

  static constexpr auto jsonFields() {
    using Self = HelperHealthReport;
    return std::tuple{
        json::Field{"helperIdentity", &Self::helperIdentity},
        json::Field{"protocolVersion", &Self::protocolVersion},
        json::Field{"serviceVersion", &Self::serviceVersion},
        json::Field{"capabilities", &Self::capabilities},
        json::Field{"accessibilityPermission", &Self::accessibilityPermission},
        json::Field{"fileDownloadVersion", &Self::fileDownloadVersion},
        json::Field{"videoVersion", &Self::videoVersion},
        json::Field{"videoProfilesVersion", &Self::videoProfilesVersion},
        json::Field{"videoStreamVersion", &Self::videoStreamVersion},
        json::Field{"videoDiagnosticsVersion", &Self::videoDiagnosticsVersion},
        json::Field{"displayControlVersion", &Self::displayControlVersion},
        json::Field{"canvasControlVersion", &Self::canvasControlVersion},
        json::Field{"tailscaleAddress", &Self::tailscaleAddress},
        json::Field{"reportedAt", &Self::reportedAt},
    };
  }
};

}  // namespace zavo
