// Everything the home view can ask of the shell. Each is called on the main thread, at once, from
// the control's action, and only after the control has been found enabled.
#pragma once

#include <functional>

#include "base/uuid.h"

namespace zavo {

struct HelperUIViewCallbacks {
  std::function<void(bool)> setLoginItem;
  std::function<void()> recheckLoginItem;
  std::function<void()> openLoginSettings;
  std::function<void()> enablePairing;
  std::function<void()> closePairing;
  std::function<void()> approve;
  std::function<void()> deny;
  std::function<void()> openAccessibility;
  std::function<void()> openScreenRecording;
  std::function<void()> chooseFolder;
  std::function<void()> revealFolder;
  std::function<void()> chooseFile;
  std::function<void()> cancelOutgoing;
  std::function<void(Uuid)> selectRecipient;
  std::function<void()> revoke;
  std::function<void(Uuid)> revokePeer;
  std::function<void()> openSetupGuide;
  std::function<void()> openLANSetup;
  std::function<void()> startScanPairing;
  std::function<void(int)> completeSetupGuide;
  std::function<void(int)> skipSetupGuide;
  std::function<void(int)> setupStepChanged;
  std::function<void()> checkForUpdates;
  std::function<void(bool)> setAutomaticUpdates;
  // The guide's button for the desktop's screen-sharing settings; `answered` says, on the main
  // thread and perhaps later, whether they could be shown.
  std::function<void(std::function<void(bool opened)> answered)> openSharingSettings;
};

}  // namespace zavo
