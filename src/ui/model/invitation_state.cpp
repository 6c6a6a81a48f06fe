#include "ui/model/invitation_state.h"

#include "ui/model/texts.h"
#include "ui/model/time_text.h"

namespace zavo {

void HelperInvitationUIState::makeReady() {
  *this = make(Phase::ready, helperLocalized("点击“扫码配对”，然后用 iPhone 扫描。"));
}

void HelperInvitationUIState::open(Uuid invitation, Date deadline) {
  *this = make(Phase::scannable,
               helperLocalized("请用 iPhone 扫描一次性二维码。二维码在倒计时结束前有效。"));
  invitationID = invitation;
  expiresAt = deadline;
}

void HelperInvitationUIState::claimed(std::string code, Uuid device, Date deadline) {
  phase = Phase::awaitingConfirmation;
  expiresAt = deadline;
  displayCode = std::move(code);
  deviceID = device;
  notice = helperLocalized("二维码已撤下。请在此核对两端数字，一致再允许。");
}

void HelperInvitationUIState::committed() {
  phase = Phase::committed;
  expiresAt.reset();
  displayCode.reset();
  deviceID.reset();
  notice = helperLocalized("已允许此设备，请回到 iPhone 完成连接。");
}

void HelperInvitationUIState::cancel(std::optional<std::string> text) {
  *this = make(Phase::ready,
               text ? std::move(text) : helperLocalized("邀请已取消。需要时请重新生成。"));
}

void HelperInvitationUIState::expire() {
  *this = make(Phase::ready, helperLocalized("邀请已过期，请重新生成。"));
}

std::optional<long long> HelperInvitationUIState::secondsRemaining(Date now) const {
  if ((phase != Phase::scannable && phase != Phase::awaitingConfirmation) || !expiresAt)
    return std::nullopt;
  return secondsUntil(*expiresAt, now);
}

}  // namespace zavo
