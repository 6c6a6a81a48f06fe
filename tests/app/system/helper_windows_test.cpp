// The built helper's windows as a user of a Linux desktop meets them, heard through the
// accessibility bus: the toolkit's own cells in Chinese whatever the locale, and the buttons that
// send the user to the desktop's settings, which start what the desktop has for them or say that
// it has nothing.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "app/system/running_helper.h"
#include "support/system.h"

namespace zavo {
namespace {

namespace fs = std::filesystem;

// A helper on a desktop that has a settings program of its own, in a folder of the helper's
// PATH: the program notes who started it, its parent, and with what.
struct DesktopWithSettings {
  DesktopWithSettings(const std::string& desktop, const std::string& program) {
    fs::create_directories(home.path() / "bin");
    const fs::path path = home.path() / "bin" / program;
    std::ofstream(path) << "#!/bin/sh\necho \"$PPID $*\" >'" << started.string() << "'\n";
    fs::permissions(path, fs::perms::owner_all);
    launch = {.home = home.path(),
              .environment = {{"PATH", (home.path() / "bin").string() + ":" + std::getenv("PATH")},
                              {"XDG_CURRENT_DESKTOP", desktop},
                              // Qt then takes the desktop's own look, which runs threads of
                              // libraries that the thread sanitizer cannot follow, GTK's on GNOME
                              // and Qt's own loaders on KDE: a thread-sanitized helper reports
                              // nothing of them.
                              {"TSAN_OPTIONS", "report_bugs=0"}}};
  }

  // What the program was given, once it has run.
  std::string startedWith() {
    EXPECT_TRUE(eventually([&] { return readFile(started).ends_with("\n"); }));
    return readFile(started);
  }

  TemporaryFolder home;
  const fs::path started = home.path() / "started";
  HelperLaunch launch;
};

TEST(HelperWindows, ShowsTheFileDialogsCellsInChineseWhateverTheLocale) {
  for (const char* locale : {"C", "en_US.UTF-8"}) {
    SCOPED_TRACE(locale);
    RunningHelper running({.environment = {{"LANG", locale}, {"LC_ALL", locale}}});
    PairedPhone paired;
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    fs::create_directory(running.home() / "相册");
    std::ofstream(running.home() / "note.txt") << std::string(280, 'a');
    ASSERT_TRUE(pressOnPage("文件传输", "发送文件…"));
    ASSERT_TRUE(comesToShow("note.txt"));
    const std::string said = windowTexts();
    for (const char* cell : {"280 字节", "文件夹", "纯文本文档"})
      EXPECT_NE(said.find(cell), std::string::npos) << cell << "\n" << said;
    for (const char* english : {"bytes", "Folder", "plain text", "Dec"})
      EXPECT_EQ(said.find(english), std::string::npos) << english << "\n" << said;
    ASSERT_TRUE(pressWhenShown("取消"));
  }
}

TEST(HelperWindows, TheGuideStartsTheDesktopsSharingSettingsOrSaysItHasNone) {
  const std::string failure = "未能打开屏幕共享设置。请手动打开“系统设置”>“通用”>“共享”。";
  {
    // As on the private desktop, which has none.
    RunningHelper running;
    ASSERT_TRUE(pressWhenShown("打开屏幕共享设置"));
    EXPECT_TRUE(comesToShow(failure));
  }
  DesktopWithSettings gnome("ubuntu:GNOME", "gnome-control-center");
  RunningHelper running(gnome.launch);
  ASSERT_TRUE(pressWhenShown("打开屏幕共享设置"));
  EXPECT_EQ(gnome.startedWith(), std::to_string(running.pid()) + " sharing\n");
  EXPECT_EQ(windowTexts().find(failure), std::string::npos);
}

TEST(HelperWindows, TheLoginRowStartsTheDesktopsAutostartSettingsOrSaysItCannot) {
  // An entry that cannot be read leaves the state unknown, so the row offers its settings.
  const auto unreadableEntry = [](const fs::path& home) {
    fs::create_directories(home / ".config/autostart/com.brenquist.ZavoMacHelper.desktop");
  };
  {
    // Nothing on this desktop opens the folder of autostart entries either.
    RunningHelper running;
    unreadableEntry(running.home());
    ASSERT_TRUE(pressWhenShown("跳过指引"));
    ASSERT_TRUE(pressOnPage("设置", "登录项设置"));
    EXPECT_TRUE(comesToShow("未能打开登录项设置。请在桌面的设置中查看登录时自动启动的程序。"));
    ASSERT_TRUE(pressOnPage("设置", "重新检查登录项状态"));
    EXPECT_TRUE(goesAway("未能打开登录项设置。"));
  }
  DesktopWithSettings kde("KDE", "systemsettings");
  unreadableEntry(kde.home.path());
  RunningHelper running(kde.launch);
  ASSERT_TRUE(pressWhenShown("跳过指引"));
  ASSERT_TRUE(pressOnPage("设置", "登录项设置"));
  EXPECT_EQ(kde.startedWith(), std::to_string(running.pid()) + " kcm_autostart\n");
}

}  // namespace
}  // namespace zavo
