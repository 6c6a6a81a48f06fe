// The content of the LAN window: the network choice, the switch of the LAN enhancement, the
// one-time scan invitation and, folded away, the older setup code with the certificate
// fingerprint. It keeps no model: it shows the last snapshot pushed into it and reports every
// action through a callback, after checking that the control still allows it. Main thread.
#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QScrollArea>
#include <QWidget>
#include <functional>
#include <optional>
#include <string>

#include "ui/controls/hardware_button.h"
#include "ui/controls/text.h"
#include "ui/model/lan_setup_snapshot.h"
#include "ui/views/qr_view.h"

namespace zavo {

class HelperLANSetupView : public QWidget {
 public:
  using Option = HelperLANSetupOption;
  using Invitation = HelperLANSetupInvitation;
  using Snapshot = HelperLANSetupSnapshot;

  struct Callbacks {
    // Whether the checkbox is now on, and the last snapshot's selection.
    std::function<void(bool, std::optional<std::string>)> change;
    std::function<void(std::string)> select;
    std::function<void()> copy;
    std::function<void()> pair;
    std::function<void()> refresh;
    std::function<void()> renew;
    std::function<void()> startInvitation;
    std::function<void()> cancelInvitation;
    std::function<void()> regenerateInvitation;
    std::function<void()> approveInvitation;
    std::function<void()> denyInvitation;
  };

  explicit HelperLANSetupView(Callbacks callbacks);

  void apply(const Snapshot& snapshot);
  const std::optional<Snapshot>& last() const { return last_; }

  // For tests and the shell's keyboard handling.
  QComboBox& options() { return *options_; }
  QCheckBox& toggle() { return *toggle_; }
  HelperHardwareButton& legacyToggle() { return *legacyToggle_; }
  HelperQRView& invitationQR() { return *invitationQR_; }
  HelperQRView& legacyQR() { return *qr_; }
  QWidget& invitationConfirmation() { return *invitationConfirmation_; }
  QScrollArea& scrollArea() { return *scroll_; }

 private:
  void build();
  void applyInvitation(const std::optional<Invitation>& invitation);
  void setLegacyExpanded(bool expanded);
  // Calls `callback` only while `button` is enabled and, when asked, `group` is shown.
  void connectGuarded(HelperHardwareButton* button, std::function<void()> Callbacks::*callback,
                      QWidget* group = nullptr);

  Callbacks callbacks_;
  std::optional<Snapshot> last_;
  bool legacyExpanded_ = false;

  QComboBox* options_;
  QCheckBox* toggle_;
  HelperLabel* status_;
  HelperLabel* networkValueLabel_;
  HelperHardwareButton* copyButton_;
  HelperHardwareButton* pairButton_;
  HelperHardwareButton* renewButton_;
  HelperHardwareButton* refreshButton_;
  HelperQRView* qr_;
  HelperLabel* fingerprint_;
  QWidget* fingerprintGroup_;
  HelperHardwareButton* legacyToggle_;
  QWidget* legacyGroup_;

  HelperLabel* invitationStatus_;
  HelperQRView* invitationQR_;
  QWidget* invitationConfirmation_;
  HelperLabel* invitationCode_;
  HelperHardwareButton* startInvitationButton_;
  HelperHardwareButton* cancelInvitationButton_;
  HelperHardwareButton* regenerateInvitationButton_;
  HelperHardwareButton* approveInvitationButton_;
  HelperHardwareButton* denyInvitationButton_;
  QScrollArea* scroll_ = nullptr;
  QWidget* invitationCard_ = nullptr;
};

}  // namespace zavo
