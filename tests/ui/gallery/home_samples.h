// Home windows with no device and with several, for the tests and the gallery.
#pragma once

#include "ui/model/snapshot.h"

namespace zavo::samples {

inline Date sampleNow() { return Date(Date::duration(1'800'000'000'000)); }

inline std::vector<HelperUIPeer> severalPeers() {
  return {{*Uuid::parse("3F2504E0-4F89-11D3-9A0C-0305E82C3301"), "Lin 的 iPhone 15 Pro"},
          {*Uuid::parse("0A7D91C2-1B3E-4F5A-8C6D-7E8F9A0B1C2D"), "<img src=x>&a%@.txt"},
          {*Uuid::parse("9B12AC34-5D6E-4F70-8192-A3B4C5D6E7F8"), "工作用 iPhone"}};
}

inline HelperUISnapshot homeSnapshot(bool several) {
  HelperUISnapshot s{.version = "1.4.0",
                     .build = "214",
                     .now = sampleNow(),
                     .localListener = HelperUIListenerState::ready(5910),
                     .remoteListener = HelperUIListenerState::ready(5910),
                     .outgoingStatus = "尚未选择要发送的文件。",
                     .loginItemState = HelperLoginItemState::disabled,
                     .appInstallLocation = HelperAppInstallLocation::applications};
  if (several) {
    s.remoteAddress = "100.101.102.103";
    s.pairedPeers = severalPeers();
    s.accessibilityGranted = true;
    s.receiveDirectory =
        "/home/lin/下载/Zavo 收到的文件/很长的文件夹名字也要能完整地显示开头和结尾";
    s.lastReceivedName = "<img src=x>&a%@.txt";
    s.lastVerifiedRoute = "局域网 · wlan0";
    s.lastVerifiedAt = sampleNow() - std::chrono::minutes(3);
    s.loginItemState = HelperLoginItemState::enabled;
  }
  return s;
}

inline HelperUISnapshot pendingSnapshot() {
  auto s = homeSnapshot(true);
  s.pairingWindowEndsAt = sampleNow() + std::chrono::seconds(80);
  s.pending = HelperUIPendingPairing{"482913", *Uuid::parse("5C6D7E8F-0000-4000-8000-000000000001"),
                                     sampleNow() + std::chrono::seconds(95)};
  s.pairingNotice = "仅当两端数字一致时允许。";
  return s;
}

}  // namespace zavo::samples
