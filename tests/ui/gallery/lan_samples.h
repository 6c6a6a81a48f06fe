// LAN windows in each phase of the invitation, for the tests and the gallery.
#pragma once

#include <string>

#include "ui/views/lan_setup_view.h"

namespace zavo::samples {

enum class LANPhase { off, absent, unavailable, ready, scannable, awaitingConfirmation, committed };

// The longest scan text that a QR code carries.
inline std::string longestScanText() {
  std::string text = "zavomac-lan://v2/";
  while (text.size() < 1024) text += "eyJjZXJ0aWZpY2F0ZVNIQTI1NiI6Ik";
  text.resize(1024);
  return text;
}

inline HelperLANSetupView::Snapshot lanSnapshot(LANPhase phase) {
  using Invitation = HelperLANSetupView::Invitation;
  HelperLANSetupView::Snapshot s;
  s.options = {{"wlan0:3:wifi:192.168.1.20", "Wi-Fi · wlan0 · 192.168.1.20"},
               {"eth0:2:ethernet:10.0.0.7", "有线网络 · eth0 · 10.0.0.7"}};
  s.selectedID = s.options[0].id;
  if (phase == LANPhase::off) {
    s.status = "局域网增强：未开启";
    s.canRenew = true;
    return s;
  }
  s.enabled = true;
  s.status = "局域网增强：可用 · 192.168.1.20";
  s.setupText = "zavomac-lan://v1/eyJob3N0IjoiMTkyLjE2OC4xLjIwIiwicG9ydCI6NTkxMX0";
  s.certificateSHA256 = Bytes(32);
  for (std::size_t i = 0; i < 32; ++i)
    (*s.certificateSHA256)[i] = static_cast<std::uint8_t>(i * 7 + 3);
  if (phase == LANPhase::absent) return s;

  Invitation i;
  switch (phase) {
    case LANPhase::unavailable:
      i.phase = Invitation::Phase::unavailable;
      i.status = "邀请已过期，请重新生成。";
      break;
    case LANPhase::ready:
      i.phase = Invitation::Phase::ready;
      i.status = "点击“扫码配对”，然后用 iPhone 扫描。";
      i.canStart = true;
      break;
    case LANPhase::scannable:
      i.phase = Invitation::Phase::scannable;
      i.status = "请用 iPhone 扫描一次性二维码。二维码在倒计时结束前有效。";
      i.scanText = longestScanText();
      i.secondsRemaining = 87;
      i.canCancel = i.canRegenerate = true;
      break;
    case LANPhase::awaitingConfirmation:
      i.phase = Invitation::Phase::awaitingConfirmation;
      i.status = "二维码已撤下。请在此核对两端数字，一致再允许。";
      i.secondsRemaining = 54;
      i.canCancel = i.canRegenerate = true;
      i.displayCode = "482913";
      i.canConfirm = true;
      break;
    default:
      i.phase = Invitation::Phase::committed;
      i.status = "已允许此设备，请回到 iPhone 完成连接。";
      i.canStart = i.canRegenerate = true;
      break;
  }
  s.invitation = i;
  return s;
}

}  // namespace zavo::samples
