// The facilities of the system that the shell is handed, so that the same flows run in the program
// and in tests. Everything here outlives the shell. Main thread, except where said.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/app_updater.h"
#include "app/updater_build.h"
#include "platform/keychain.h"
#include "platform/login_item.h"
#include "platform/main_queue.h"
#include "platform/network_interfaces.h"
#include "platform/screen_capture.h"
#include "platform/screen_recording_permission.h"
#include "platform/text_injector.h"
#include "platform/user_defaults.h"
#include "platform/video_codec.h"
#include "platform/workspace.h"
#include "service/displays/mac_canvas_controller.h"
#include "service/displays/mac_display_controller.h"
#include "ui/model/snapshot.h"

namespace zavo {

struct HelperShellEnvironment {
  static bool runAtOnce(const std::function<void()>& work) {
    work();
    return true;
  }

  // Its clock is the monotonic time of the pairing and invitation deadlines.
  MainQueue& queue;
  Keychain& keychain;
  UserDefaults& defaults;
  std::function<Date()> wallClock = currentDate;

  const MacAccessibilityPermissionProvider& accessibility;
  std::shared_ptr<MacTextInjector> injector;
  // Where work that blocks goes, off the main queue: the keyring's check of a pairing on each
  // request, and typing, one text at a time in the order they came. Each answers false, and runs
  // nothing, when it has no room. By default the work runs at once, where it was handed over, as
  // tests that move the queue themselves want it; the program hands it to threads of its own.
  using BlockingWork = std::function<bool(std::function<void()>)>;
  BlockingWork keyringWork = runAtOnce;
  BlockingWork typingWork = runAtOnce;
  // The screen, for the stream and for poll-mode pictures.
  const ScreenCapture& screen;
  const VideoCodec& codec;
  const MacScreenRecordingPermission& screenRecording;
  const NetworkInterfaces& interfaces;
  LoginItem& loginItem;
  // Opens folders and links with the desktop's default handlers.
  Workspace& workspace;

  // Shared by every session.
  MacDisplayController& displayController;
  MacCanvasController& canvasController;

  // Whether this build may update online, and what makes its updater when it may.
  HelperAppUpdater::Build updaterBuild = helperUpdaterBuild();
  HelperAppUpdater::ControllerFactory makeUpdateController;

  // The build's version and build number, absent in a build that has none.
  std::optional<std::string> version;
  std::optional<std::string> build;
  // Where the programs lie, and the user's home folder.
  std::optional<std::filesystem::path> programFolder;
  std::filesystem::path homeFolder;
  // Where the folder panel starts when no receive folder is set; absent when there is none.
  std::optional<std::filesystem::path> downloadsFolder;
  // The Tailscale command-line tool, by its absolute path.
  std::filesystem::path tailscaleTool = "/usr/bin/tailscale";
  // The user's folder for the helper's own files, such as the lock that keeps two renewals of the
  // LAN certificate apart.
  std::filesystem::path supportFolder;
  // Where private copies of outgoing files are kept.
  std::filesystem::path temporaryFolder = std::filesystem::temp_directory_path();
};

// "1.2 (45)": the version that sessions report to devices.
std::string serviceVersion(const HelperShellEnvironment& environment);

}  // namespace zavo
