#include "ui/model/pairing_state.h"

#include "ui/model/texts.h"

namespace zavo {

void HelperPairingState::clear(std::string text) {
  pending.reset();
  windowEndsAt.reset();
  notice = std::move(text);
}

void HelperPairingState::open(Date now) {
  pending.reset();
  windowEndsAt = dateAfter(now, windowLength);
  notice = helperLocalized("helper.route.existingDevice");
}

void HelperPairingState::receive(HelperUIPendingPairing request) {
  pending = std::move(request);
  notice = helperLocalized("仅当两端数字一致时允许。");
}

void HelperPairingState::close() { clear(helperLocalized("配对已关闭，已有设备仍可连接。")); }

void HelperPairingState::reject() {
  clear(helperLocalized("已拒绝此设备。需要重试时，请重新开启配对。"));
}

void HelperPairingState::disconnect() {
  clear(helperLocalized("配对连接已断开，请重新开启配对后重试。"));
}

void HelperPairingState::showNotice(std::string text) { clear(std::move(text)); }

bool HelperPairingState::approve(Date now) {
  if (canApprove(now)) {
    clear(helperLocalized("已允许，正在等待 Zavo 完成配对验证。"));
    return true;
  }
  expire(now);
  return false;
}

bool HelperPairingState::expire(Date now) {
  if (pending && now >= pending->expiresAt) {
    clear(helperLocalized("配对码已过期，请重新开启配对后重试。"));
    return true;
  }
  if (windowEndsAt && now >= *windowEndsAt) {
    windowEndsAt.reset();
    if (!pending) notice = helperLocalized("配对时间已结束，可重新开启后重试。");
  }
  return false;
}

}  // namespace zavo
