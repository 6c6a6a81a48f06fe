// Every text and flag of the home window, derived from one snapshot. The views only copy these
// values into controls, so every decision about wording, precedence and enabling lives here; the
// home view skips a presentation equal to the last one, so equality covers every field. Pure; main
// thread.
#pragma once

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "ui/model/setup_flow.h"
#include "ui/model/snapshot.h"
#include "ui/model/status_summary.h"

namespace zavo {

struct HelperUIPresentation {
  std::string versionText;
  std::string localServiceText;
  std::string remoteServiceText;
  std::string phoneVerificationText;
  std::string pairingWindowText;
  bool enablePairingEnabled = false;
  bool closePairingEnabled = false;
  bool hasPending = false;
  std::string pendingCodeText;
  std::string pendingDeviceText;
  std::string pendingRemainingText;
  bool pendingExpired = false;
  bool approveEnabled = false;
  bool denyEnabled = false;
  std::string pairingNoticeText;
  bool pairingNoticeHidden = true;
  std::string peerSummaryText;
  std::string peerListText;
  bool peerListHidden = true;
  bool revoking = false;
  std::set<Uuid> revokingPeerIDs;
  std::string accessibilityText;
  bool accessibilityGranted = false;
  std::string accessibilityButtonTitle;
  std::string screenRecordingText;
  bool screenRecordingGranted = false;
  std::string screenRecordingButtonTitle;
  std::string receiveText;
  std::string receiveDetailText;
  bool receiveDetailHidden = false;
  bool revealFolderEnabled = false;
  bool chooseFolderEnabled = false;
  // Sorted by short identifier.
  std::vector<HelperUIPeer> recipients;
  std::optional<Uuid> selectedRecipientID;
  std::string recipientLabel;
  bool recipientLocked = false;
  std::string recipientLockText;
  bool recipientLockTextHidden = true;
  bool sendEnabled = false;
  bool cancelEnabled = false;
  std::string outgoingText;
  bool revokeEnabled = false;
  HelperSetupFlow setupFlow;
  HelperLoginItemState loginItemState = HelperLoginItemState::unavailable;
  std::optional<std::string> loginItemError;
  std::string loginItemDetailText;
  bool loginItemShowsRecheck = false;
  bool loginItemShowsSettings = false;
  bool loginItemToggleEnabled = false;
  HelperUIVisualState visual;
  HelperUIStatusSummary statusSummary;

  static HelperUIPresentation make(const HelperUISnapshot& snapshot);

  bool operator==(const HelperUIPresentation&) const = default;
};

}  // namespace zavo
