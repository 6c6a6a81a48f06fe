// The helper as `cmake --install` lays it down: the installed copy runs, and its settings page
// makes it start at login, or no longer, through the desktop's autostart folder.
#include <gtest/gtest.h>

#include <fstream>

#include "app/system/running_helper.h"
#include "support/system.h"

namespace zavo {
namespace {

namespace fs = std::filesystem;

TEST(InstalledHelper, RunsFromItsPrefixAndItsLoginSwitchAddsAndRemovesTheAutostartEntry) {
  // Installed for the user alone, where a copy that may start at login belongs.
  TemporaryFolder home;
  const fs::path prefix = home / ".local";
  shell("/usr/bin/cmake --install '" BUILD_FOLDER "' --prefix '" + prefix.string() + "' 2>&1");
  const fs::path folder = prefix / "lib/zavo-mac-helper";
  for (const char* program : {"ZavoMacHelper", "VantileCanvasAgent", "VantileDisplayProbe"})
    ASSERT_TRUE(fs::exists(folder / program)) << program;

  RunningHelper running({.program = (folder / "ZavoMacHelper").string(), .home = home.path()});
  RawPeer phone;
  ASSERT_TRUE(eventually([&] { return phone.connect(plainPort); }));
  EXPECT_EQ(fs::read_symlink("/proc/" + std::to_string(running.pid()) + "/exe"),
            folder / "ZavoMacHelper");

  const fs::path entry = running.home() / ".config/autostart/com.brenquist.ZavoMacHelper.desktop";
  ASSERT_TRUE(pressWhenShown("跳过指引"));
  EXPECT_FALSE(fs::exists(entry));
  ASSERT_TRUE(pressOnPage("设置", "开机自启动"));
  ASSERT_TRUE(eventually([&] { return fs::exists(entry); }));
  EXPECT_NE(readFile(entry).find("\nExec=\"" + (folder / "ZavoMacHelper").string() + "\"\n"),
            std::string::npos)
      << readFile(entry);

  ASSERT_TRUE(pressWhenShown("开机自启动"));
  EXPECT_TRUE(eventually([&] { return !fs::exists(entry); }));
}

}  // namespace
}  // namespace zavo
