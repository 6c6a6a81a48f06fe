// Hands folders and links to the programs that the user chose for them, and shows the desktop's
// own settings for what the windows send the user to set. Main thread.
#pragma once

#include <filesystem>
#include <functional>
#include <string_view>

namespace zavo {

// The settings that the windows offer to open.
enum class SettingsPane {
  // Sharing the screen with another device.
  screenSharing,
  // The programs that start when the user logs in.
  loginItems,
};

class Workspace {
 public:
  virtual ~Workspace() = default;

  // Calls `answered` once, on the main thread, with whether the folder was opened: false at once
  // for what cannot be handed on, otherwise as the handler's own outcome says, which may take a
  // moment. Dropped unanswered when the workspace goes first.
  virtual void openFolder(const std::filesystem::path& folder,
                          std::function<void(bool opened)> answered) = 0;
  // Whether the link was handed on; what the handler then does is its own business. A link that
  // this system has no handler for, such as a settings pane that it lacks, is not handed on.
  virtual bool openLink(std::string_view url) = 0;
  // Calls `answered` once, on the main thread: false at once when the desktop has nothing that
  // shows these settings, false too when what shows them fails, and true when it has shown them,
  // which may be only once the user has closed them. Dropped unanswered when the workspace goes
  // first.
  virtual void openSettings(SettingsPane pane, std::function<void(bool opened)> answered) = 0;
};

}  // namespace zavo
