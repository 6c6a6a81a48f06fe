// The two alerts with which the user confirms a revocation, of every pairing or of one device.
// "取消" comes first and is the default; the destructive button has no key. The shell opens them
// as sheets with `open()` and treats only the second button as a yes. Main thread.
#pragma once

#include <QMessageBox>
#include <memory>

#include "ui/model/snapshot.h"

namespace zavo::HelperUIConfirmation {

std::unique_ptr<QMessageBox> revokeAll(QWidget* parent = nullptr);
std::unique_ptr<QMessageBox> revokePeer(const HelperUIPeer& peer, QWidget* parent = nullptr);

// Whether the alert was answered with its destructive button.
bool confirmed(const QMessageBox& alert);

}  // namespace zavo::HelperUIConfirmation
