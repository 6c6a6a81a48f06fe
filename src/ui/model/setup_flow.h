// The four-row setup checklist and the one next action that the interface recommends. Pure, and
// derived anew with every presentation; main thread.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "ui/model/snapshot.h"

namespace zavo {

enum class HelperSetupStep { connection, pairing, permissions, receiveFolder };

// The number shown, 1 to 4.
int number(HelperSetupStep step);
bool isOptional(HelperSetupStep step);
std::optional<HelperSetupStep> setupStepFromRaw(int raw);

enum class HelperSetupStepState { complete, actionRequired, pending, waiting, blocked, optional };

struct HelperSetupChecklistItem {
  HelperSetupStep step = HelperSetupStep::connection;
  std::string titleText;
  std::string statusText;
  std::string detailText;
  HelperSetupStepState state = HelperSetupStepState::pending;

  bool isComplete() const { return state == HelperSetupStepState::complete; }

  bool operator==(const HelperSetupChecklistItem&) const = default;
};

enum class HelperSetupNextAction {
  openPairingWindow,
  waitForIPhone,
  reviewPending,
  checkOnIPhone,
  waitForLocalService,
  quitAndReopen,
  none,
};

// The part of the snapshot that the checklist reads.
struct HelperSetupFlowSnapshot {
  Date now;
  HelperUIListenerState localListener;
  std::optional<Date> pairingWindowEndsAt;
  std::optional<HelperUIPendingPairing> pending;
  long long pairedPeerCount = 0;
  bool accessibilityGranted = false;
  bool screenRecordingGranted = false;
  std::optional<std::string> receiveDirectory;
  std::optional<std::string> folderError;
  bool revoking = false;

  static HelperSetupFlowSnapshot from(const HelperUISnapshot& snapshot);

  bool operator==(const HelperSetupFlowSnapshot&) const = default;
};

struct HelperSetupFlow {
  // Always the four steps, in order.
  std::vector<HelperSetupChecklistItem> items;
  HelperSetupNextAction nextAction = HelperSetupNextAction::none;
  std::string nextTitleText;
  std::string nextDetailText;
  // A pairing request can still be approved; a revocation does not clear it.
  bool showsPendingPriority = false;

  static HelperSetupFlow make(const HelperSetupFlowSnapshot& snapshot);

  bool operator==(const HelperSetupFlow&) const = default;
};

}  // namespace zavo
