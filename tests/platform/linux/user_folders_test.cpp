#include "platform/linux/user_folders.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "support/temporary_folder.h"

namespace zavo {
namespace {

TEST(UserFolders, FollowTheEnvironmentOnlyToAnAbsolutePath) {
  const std::filesystem::path usual = std::filesystem::path(std::getenv("HOME")) / ".local/share";
  setenv("XDG_DATA_HOME", "/data", 1);
  EXPECT_EQ(userSupportFolder(), "/data");
  setenv("XDG_DATA_HOME", "data", 1);
  EXPECT_EQ(userSupportFolder(), usual);
  unsetenv("XDG_DATA_HOME");
  EXPECT_EQ(userSupportFolder(), usual);
}

TEST(UserFolders, KeepSettingsApartFromData) {
  const std::filesystem::path usual = std::filesystem::path(std::getenv("HOME")) / ".config";
  setenv("XDG_CONFIG_HOME", "/settings", 1);
  EXPECT_EQ(userConfigFolder(), "/settings");
  unsetenv("XDG_CONFIG_HOME");
  EXPECT_EQ(userConfigFolder(), usual);
}

// Where the folder panel starts when no receive folder is set, as the file manager names it.
TEST(UserFolders, NameTheDownloadsFolderAsTheFileManagerDoes) {
  const TemporaryFolder folder;
  const std::filesystem::path home = folder.path();
  std::filesystem::create_directories(home / ".config");
  const std::string savedHome = std::getenv("HOME");
  setenv("HOME", home.c_str(), 1);
  unsetenv("XDG_CONFIG_HOME");
  const auto names = [&](const std::string& line) {
    std::ofstream(home / ".config/user-dirs.dirs") << "# written by xdg-user-dirs-update\n"
                                                   << line << "\n";
  };

  EXPECT_EQ(userDownloadsFolder(), home / "Downloads");
  names("XDG_DOWNLOAD_DIR=\"$HOME/下载\"");
  EXPECT_EQ(userDownloadsFolder(), home / "下载");
  names("XDG_DOWNLOAD_DIR=\"/srv/共享\"");
  EXPECT_EQ(userDownloadsFolder(), "/srv/共享");
  for (const char* off : {"XDG_DOWNLOAD_DIR=\"$HOME/\"", "XDG_DOWNLOAD_DIR=\"$HOME\""}) {
    names(off);
    EXPECT_EQ(userDownloadsFolder(), std::nullopt) << off;
  }
  setenv("HOME", savedHome.c_str(), 1);
}

}  // namespace
}  // namespace zavo
