#include "ui/model/snapshot.h"

#include "ui/model/texts.h"

namespace zavo {

std::string HelperUIPeer::shortID() const { return id.text(LetterCase::upper).substr(0, 8); }

std::string HelperUIPeer::displayName() const { return label + " · " + shortID(); }

std::string HelperUIPendingPairing::shortDeviceID() const {
  return deviceID.text(LetterCase::upper).substr(0, 8);
}

bool requested(HelperLoginItemState state) {
  return state == HelperLoginItemState::enabled || state == HelperLoginItemState::requiresApproval;
}

std::string detail(HelperLoginItemState state) {
  switch (state) {
    case HelperLoginItemState::disabled: return helperLocalized("登录 Mac 后自动打开助手");
    case HelperLoginItemState::enabled: return helperLocalized("已开启，登录 Mac 后自动打开");
    case HelperLoginItemState::requiresApproval:
      return helperLocalized("等待系统允许，请查看登录项设置");
    case HelperLoginItemState::notFound: return helperLocalized("系统尚未识别登录项");
    case HelperLoginItemState::unavailable: break;
  }
  return helperLocalized("无法确认登录项状态");
}

bool isValidApplicationLocation(HelperAppInstallLocation location) {
  return location == HelperAppInstallLocation::applications ||
         location == HelperAppInstallLocation::userApplications;
}

}  // namespace zavo
