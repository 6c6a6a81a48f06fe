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
#include <vector>

#include "base/bytes.h"
#include "ui/controls/hardware_button.h"
#include "ui/controls/text.h"
#include "ui/views/qr_view.h"

namespace zavo {

class HelperLANSetupView : public QWidget {
 public:
  struct Option {
    std::string id;
    std::string title;
    bool operator==(const Option&) const = default;
  };

  struct Invitation {
    enum class Phase { unavailable, ready, scannable, awaitingConfirmation, committed };

    Phase phase = Phase::unavailable;
    std::optional<long long> secondsRemaining;
    std::optional<std::string> scanText;
    std::string status;
    bool canStart = false;
    bool canCancel = false;
    bool canRegenerate = false;
    std::optional<std::string> displayCode;
    bool canConfirm = false;

    bool operator==(const Invitation&) const = default;
  };

  struct Snapshot {
    std::vector<Option> options;
    std::optional<std::string> selectedID;
    bool enabled = false;
    bool busy = false;
    std::string status;
    std::optional<std::string> setupText;
    std::optional<Bytes> certificateSHA256;
    bool canRenew = false;
    // Absent while no invitation can be made.
    std::optional<Invitation> invitation;

    bool operator==(const Snapshot&) const = default;
  };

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
};

}  // namespace zavo
