#include "ui/views/confirmation.h"

#include <QPushButton>

#include "ui/controls/system_controls.h"
#include "ui/controls/text.h"
#include "ui/model/texts.h"
#include "ui/views/view_kit.h"

namespace zavo::HelperUIConfirmation {
namespace {

std::unique_ptr<QMessageBox> make(QWidget* parent, const std::string& message,
                                  const std::string& detail, std::string_view destructive) {
  auto alert = std::make_unique<QMessageBox>(parent);
  // A device's label is the peer's own choice.
  alert->setTextFormat(Qt::PlainText);
  alert->setIcon(QMessageBox::Warning);
  alert->setWindowTitle(localized("Vantile助手"));
  alert->setText(qt(message));
  alert->setInformativeText(qt(detail));
  QPushButton* cancel = alert->addButton(localized("取消"), QMessageBox::RejectRole);
  QPushButton* confirm = alert->addButton(localized(destructive), QMessageBox::DestructiveRole);
  confirm->setObjectName("helperConfirmDestructive");
  cancel->setObjectName("helperConfirmCancel");
  confirm->setAutoDefault(false);
  alert->setDefaultButton(cancel);
  alert->setEscapeButton(cancel);
  styleAlert(*alert);
  return alert;
}

}  // namespace

std::unique_ptr<QMessageBox> revokeAll(QWidget* parent) {
  return make(parent, helperLocalized("撤销全部设备的配对？"),
              helperLocalized("正在进行的文件传输和增强视频会停止。所有已配对 Zavo "
                              "都需要重新配对才能使用 Vantile助手。"),
              "撤销全部配对");
}

std::unique_ptr<QMessageBox> revokePeer(const HelperUIPeer& peer, QWidget* parent) {
  return make(
      parent, helperLocalized("解除与 %@ 的配对？", {peer.displayName()}),
      helperLocalized("将只停止此设备的已授权会话、配对中请求、视频和待发送文件，并删除本机保存的配"
                      "对记录。设备 ID：%@。其他 Zavo 和设备不受影响；此设备需要重新配对。",
                      {peer.id.text(LetterCase::upper)}),
      "解除此设备");
}

bool confirmed(const QMessageBox& alert) {
  const auto* clicked = alert.clickedButton();
  return clicked && clicked->objectName() == "helperConfirmDestructive";
}

}  // namespace zavo::HelperUIConfirmation
