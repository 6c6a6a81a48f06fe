#include "platform/linux/user_folders.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <stdexcept>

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

}  // namespace zavo
