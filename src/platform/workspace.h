// Hands folders and links to the programs that the user chose for them. Main thread.
#pragma once

#include <filesystem>
#include <string_view>

namespace zavo {

class Workspace {
 public:
  virtual ~Workspace() = default;

  // Each returns whether the request was handed on; what the handler then does is its own
  // business. A link that this system has no handler for, such as a settings pane that it lacks,
  // is not handed on.
  virtual bool openFolder(const std::filesystem::path& folder) = 0;
  virtual bool openLink(std::string_view url) = 0;
};

}  // namespace zavo
