// The windows as the shell's flows see them: the main window with its home view and its sheets. The
// Qt side implements it; tests put a stand-in in its place. Main thread.
//
// A sheet is modal to the main window only, and at most one is up at a time: the shell keeps
// `sheetOpen` and never asks for a second. Its completion runs once, later, on the main thread.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <variant>

#include "ui/model/lan_setup_snapshot.h"
#include "ui/model/presentation.h"
#include "ui/model/update_presentation.h"

namespace zavo {

struct HelperOpenPanel {
  enum class Picks { folders, files };

  std::string title;
  std::string prompt;
  std::string message;
  Picks picks = Picks::files;
  std::optional<std::filesystem::path> startingFolder;
};

// The alerts: the two of revocation, modal to the main window, and the renewal of the LAN setup
// code, modal to the whole application.
struct HelperRevokeAllQuestion {};
struct HelperRevokePeerQuestion {
  HelperUIPeer peer;
};
struct HelperRenewSetupCodeQuestion {};
using HelperShellQuestion =
    std::variant<HelperRevokeAllQuestion, HelperRevokePeerQuestion, HelperRenewSetupCodeQuestion>;

class HelperShellWindows {
 public:
  using Chosen = std::function<void(std::optional<std::filesystem::path>)>;

  virtual ~HelperShellWindows() = default;

  // The main window in front with the keyboard, and the application in the task bar.
  virtual void show() = 0;
  virtual void render(const HelperUIPresentation& presentation) = 0;
  virtual void applyLANStatus(const std::string& text) = 0;
  virtual void applyUpdate(const HelperUpdatePresentation& update) = 0;
  // Whether the setup guide covers the home view: the helper is being set up.
  virtual bool isSetupGuideVisible() const = 0;
  // False when the home view is busy with a pairing and keeps the guide back.
  virtual bool showSetupGuide(int initialStep) = 0;
  virtual void showSettings() = 0;
  // On a screen at least 1280 wide, the main window goes to its left edge, inside the screen's
  // top, to leave room beside it for the settings that the user is sent to.
  virtual void moveAside() = 0;

  // The path, or nothing when the user cancelled.
  virtual void openPanel(const HelperOpenPanel& panel, Chosen done) = 0;
  // Whether the user chose the destructive answer.
  virtual void ask(const HelperShellQuestion& question, std::function<void(bool)> done) = 0;

  // The LAN window: made once, and from then on only hidden when it is closed.
  virtual void makeLANSetup() = 0;
  virtual bool hasLANSetup() const = 0;
  virtual bool isLANSetupVisible() const = 0;
  virtual void applyLANSetup(const HelperLANSetupSnapshot& snapshot) = 0;
  // In front with the keyboard, also when another application has it.
  virtual void raiseLANSetup() = 0;
  // Replaces what the clipboard holds with the text.
  virtual void copyText(const std::string& text) = 0;
};

}  // namespace zavo
