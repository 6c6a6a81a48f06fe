// Snapshots for the interface's tests.
#pragma once

#include "base/uuid.h"
#include "ui/model/snapshot.h"

namespace zavo::samples {

inline Uuid uuid(std::string_view text) { return *Uuid::parse(text); }

inline Date at(long long milliseconds) { return Date(Date::duration(milliseconds)); }

inline HelperUIPeer peer(std::string_view id, std::string label = "iPhone") {
  return {uuid(id), std::move(label)};
}

// A running helper with one paired device and nothing under way.
inline HelperUISnapshot readySnapshot() {
  return {.version = "1.0",
          .build = "7",
          .now = at(1'800'000'000'000),
          .localListener = HelperUIListenerState::ready(5910),
          .remoteListener = HelperUIListenerState::stopped(),
          .pairedPeers = {peer("3F2504E0-4F89-11D3-9A0C-0305E82C3301")},
          .outgoingStatus = "",
          .loginItemState = HelperLoginItemState::disabled,
          .appInstallLocation = HelperAppInstallLocation::applications};
}

}  // namespace zavo::samples
