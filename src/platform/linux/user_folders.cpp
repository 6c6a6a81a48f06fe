#include "platform/linux/user_folders.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace zavo {
namespace {

// A relative path would depend on where the program was started, so it counts as unset.
std::optional<std::filesystem::path> folderFromEnvironment(const char* variable) {
  const char* value = std::getenv(variable);
  if (!value || *value != '/') return std::nullopt;
  return value;
}

std::filesystem::path homeFolder() {
  if (const auto home = folderFromEnvironment("HOME")) return *home;
  if (const passwd* user = getpwuid(geteuid())) return user->pw_dir;
  throw std::runtime_error("the user has no home folder");
}

}  // namespace

std::filesystem::path userSupportFolder() {
  if (const auto folder = folderFromEnvironment("XDG_DATA_HOME")) return *folder;
  return homeFolder() / ".local/share";
}

std::filesystem::path userConfigFolder() {
  if (const auto folder = folderFromEnvironment("XDG_CONFIG_HOME")) return *folder;
  return homeFolder() / ".config";
}

std::optional<std::filesystem::path> userDownloadsFolder() {
  const std::filesystem::path home = homeFolder();
  std::filesystem::path folder = home / "Downloads";
  std::ifstream names(userConfigFolder() / "user-dirs.dirs");
  // Lines of the form XDG_DOWNLOAD_DIR="$HOME/Downloads" or ="/absolute/path"; the last one counts.
  constexpr std::string_view key = "XDG_DOWNLOAD_DIR=\"";
  for (std::string line; std::getline(names, line);) {
    if (!line.starts_with(key) || !line.ends_with('"') || line.size() < key.size() + 1) continue;
    const std::string value = line.substr(key.size(), line.size() - key.size() - 1);
    if (value == "$HOME" || value.starts_with("$HOME/"))
      folder = home / value.substr(std::min<std::size_t>(value.size(), 6));
    else if (value.starts_with('/'))
      folder = value;
  }
  if (folder.lexically_normal() == home.lexically_normal() ||
      folder.lexically_normal() == (home / "").lexically_normal())
    return std::nullopt;
  return folder;
}

}  // namespace zavo
