#include "platform/linux/user_folders.h"

#include <gtest/gtest.h>

#include <cstdlib>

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

}  // namespace
}  // namespace zavo
