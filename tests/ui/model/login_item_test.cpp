#include "ui/model/login_item.h"

#include <gtest/gtest.h>

namespace zavo {
namespace {

using Location = HelperAppInstallLocation;
using State = HelperLoginItemState;

TEST(InstallLocation, ClassifiesByStandardisedComponents) {
  const struct {
    std::optional<std::string_view> path;
    std::string_view home;
    Location expected;
  } cases[] = {
      {std::nullopt, "/home/a", Location::unknown},
      {"  \n", "/home/a", Location::unknown},
      {"/Applications", "/home/a", Location::elsewhere},
      {"/Applications/X.app", "/home/a", Location::applications},
      {"/Applications/Tools/X.app", "/home/a", Location::applications},
      {"/applications/X.app", "/home/a", Location::elsewhere},
      {"/Applications/../Users/a/X.app", "/home/a", Location::elsewhere},
      {"/Users/a/Applications/X.app", "/Users/a/", Location::userApplications},
      {"/Users/a/Applications/X.app", "/Users/b", Location::elsewhere},
      {"/usr/bin/zavo-mac-helper", "/home/a", Location::applications},
      {"/opt/zavo/bin/zavo-mac-helper", "/home/a", Location::applications},
      {"~/.local/bin/zavo-mac-helper", "/home/a", Location::userApplications},
      {"/home/a/src/build/bin/zavo-mac-helper", "/home/a", Location::elsewhere},
  };
  for (const auto& c : cases)
    EXPECT_EQ(classifyInstallLocation(c.path, c.home), c.expected) << c.path.value_or("(none)");
}

// Outside an installed place the row says where this platform installs programs.
TEST(LoginItemRow, NamesThePlacesThatThisPlatformInstallsTo) {
  for (State state : {State::disabled, State::notFound}) {
    const std::string detail = loginItemPresentation(state, Location::elsewhere, {}).detail;
    for (const char* place : {"/usr", "/opt", "~/.local"})
      EXPECT_NE(detail.find(place), std::string::npos) << detail;
    EXPECT_EQ(detail.find("Applications"), std::string::npos) << detail;
  }
}

TEST(LoginItemRow, LetsTheSwitchWorkOnlyWhereItCanHelp) {
  EXPECT_TRUE(loginItemPresentation(State::enabled, Location::elsewhere, {}).toggleEnabled);
  EXPECT_FALSE(loginItemPresentation(State::disabled, Location::elsewhere, {}).toggleEnabled);
  EXPECT_TRUE(loginItemPresentation(State::disabled, Location::applications, "").toggleEnabled);

  const auto failed = loginItemPresentation(State::notFound, Location::applications, "无法注册");
  EXPECT_EQ(failed.detail, "无法注册");
  EXPECT_FALSE(failed.toggleEnabled);
  EXPECT_TRUE(failed.showsRecheck && failed.showsSettings);
  EXPECT_EQ(failed.tone, HelperUIStatusTone::blocked);
  EXPECT_TRUE(
      loginItemPresentation(State::disabled, Location::userApplications, "x").toggleEnabled);
}

}  // namespace
}  // namespace zavo
