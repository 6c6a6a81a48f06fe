#include "platform/linux/autostart_login_item.h"

#include <gtest/gtest.h>

#include <fstream>

#include "support/system.h"
#include "support/temporary_folder.h"

namespace zavo {
namespace {

struct AutostartLoginItemTest : testing::Test {
  AutostartLoginItem item(std::filesystem::path executable = "/opt/zavo/ZavoMacHelper") {
    return AutostartLoginItem({.folder = root / "autostart",
                               .identifier = "com.brenquist.ZavoMacHelper",
                               .displayName = "Vantile助手",
                               .executable = std::move(executable)});
  }
  void writeEntry(const std::string& contents) {
    std::ofstream(root / "autostart/com.brenquist.ZavoMacHelper.desktop") << contents;
  }

  TemporaryFolder temporary;
  const std::filesystem::path& root = temporary.path();
};

TEST_F(AutostartLoginItemTest, WritesAnEntryThatStartsThisProgramAndRemovesIt) {
  AutostartLoginItem login = item();
  EXPECT_EQ(login.status(), LoginItemStatus::notRegistered);
  login.enable();
  EXPECT_EQ(login.status(), LoginItemStatus::enabled);
  std::ifstream written(login.file());
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(written), {}),
            "[Desktop Entry]\nType=Application\nName=Vantile助手\n"
            "Exec=\"/opt/zavo/ZavoMacHelper\"\nTerminal=false\nX-GNOME-Autostart-enabled=true\n");
  // Only the entry is left in the folder: no draft stays behind.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(root / "autostart"), {}), 1);
  login.disable();
  EXPECT_EQ(login.status(), LoginItemStatus::notRegistered);
  login.disable();
}

TEST_F(AutostartLoginItemTest, QuotesAPathSoThatTheSessionStartsExactlyThatProgram) {
  const AutostartLoginItem login = item(R"(/opt/a b/$x"y\z%1`)");
  EXPECT_NE(login.contents().find(R"(Exec="/opt/a b/\\$x\\"y\\\\z%%1\\`")"), std::string::npos)
      << login.contents();
  EXPECT_THROW(item("/opt/a\nb").enable(), std::invalid_argument);
  EXPECT_THROW(item("relative/ZavoMacHelper"), std::invalid_argument);
}

// The desktop's own launcher reads the entry as a session would at login. (It looks for the program
// before it undoes "%%", so a path with a per cent sign is left to the quoting test.)
TEST_F(AutostartLoginItemTest, StartsTheProgramThroughTheDesktopsLauncherWhateverItsPath) {
  const std::filesystem::path folder = root / R"(odd $HOME "name" \ `x`)";
  std::filesystem::create_directories(folder);
  const std::filesystem::path program = folder / "helper";
  std::ofstream(program) << "#!/bin/sh\necho started > \"$(dirname \"$0\")/ran\"\n";
  std::filesystem::permissions(program, std::filesystem::perms::owner_all);
  AutostartLoginItem login = item(program);
  login.enable();
  shell("gio launch '" + login.file().string() + "'");
  EXPECT_TRUE(eventually([&] { return std::filesystem::exists(folder / "ran"); }));
}

TEST_F(AutostartLoginItemTest, CountsAnEntryThatTheDesktopSwitchedOffOrThatStartsAnotherCopyAsOff) {
  std::filesystem::create_directories(root / "autostart");
  const std::string entry = item().contents();
  for (const std::string& contents : std::initializer_list<std::string>{
           entry + "Hidden=true\n",
           "[Desktop Entry]\nExec=\"/opt/zavo/ZavoMacHelper\"\nX-GNOME-Autostart-enabled=false\n",
           "[Desktop Entry]\nExec=\"/home/a/old/ZavoMacHelper\"\n",
           "[Other]\nExec=\"/opt/zavo/ZavoMacHelper\"\n"}) {
    writeEntry(contents);
    EXPECT_EQ(item().status(), LoginItemStatus::notRegistered) << contents;
  }
  writeEntry("[Desktop Entry]\nExec = \"/opt/zavo/ZavoMacHelper\"\n");
  EXPECT_EQ(item().status(), LoginItemStatus::enabled);
}

TEST_F(AutostartLoginItemTest, ReportsWhatItCannotReadOrWrite) {
  std::filesystem::create_directories(item().file());
  EXPECT_EQ(item().status(), LoginItemStatus::unreadable);
  EXPECT_THROW(item().enable(), std::filesystem::filesystem_error);

  std::filesystem::remove(item().file());
  std::filesystem::remove(root / "autostart");
  std::ofstream(root / "autostart") << "a file where the folder should be";
  EXPECT_THROW(item().enable(), std::filesystem::filesystem_error);
}

}  // namespace
}  // namespace zavo
