// Hands folders and links to the programs that the user chose for them. Main thread.
#pragma once

#include <filesystem>
#include <functional>
#include <string_view>

namespace zavo {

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
};

}  // namespace zavo
